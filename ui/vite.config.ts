import { defineConfig } from 'vitest/config';
import react from '@vitejs/plugin-react';

// The built page's fonts are named after the font, not after the package's file names.
const FONT_FILES: Record<string, string> = {
  'NotoSans_400Regular.ttf': 'NotoSans-Regular',
  'NotoSans_700Bold.ttf': 'NotoSans-Bold',
};
function asset_file_name(asset: { names?: string[] }): string {
  const font = FONT_FILES[asset.names?.[0] ?? ''];
  return font ? `assets/${font}-[hash][extname]` : 'assets/[name]-[hash][extname]';
}

// The charting library and React in chunks of their own, split by which of the entry and the
// views loaded on first use take each module (so start-up loads none that only a later view
// needs); the page preloads the entry's chunks while it reads the entry.
const VENDOR_CHUNKS = [
  { name: 'echarts', test: /node_modules[\\/](echarts|zrender|tslib)[\\/]/, entriesAware: true },
  { name: 'react', test: /node_modules[\\/](react|react-dom|scheduler)[\\/]/, entriesAware: true },
];

// The built page (dist/) is embedded into the program; the development server is used only by
// development builds.
export default defineConfig({
  plugins: [react()],
  clearScreen: false,
  server: { port: 1420, strictPort: true },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    chunkSizeWarningLimit: 4096,
    rolldownOptions: { output: { assetFileNames: asset_file_name, codeSplitting: { groups: VENDOR_CHUNKS } } },
  },
  // A test's time limit is a hang guard, not a budget: tests that build documents, load fonts or
  // drive workers take a second or so on a quiet machine and many more on a loaded one.
  test: { environment: 'node', include: ['src/**/*.test.ts'], testTimeout: 120_000, hookTimeout: 120_000 },
});
