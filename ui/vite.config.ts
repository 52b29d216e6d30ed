import { defineConfig } from 'vitest/config';
import type { Plugin } from 'vite';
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

// The locale tables are loaded as soon as the page starts: the built page asks for them beside
// its entry script, so that they are there when its first render asks for one.
function preload_locales(): Plugin {
  return {
    name: 'korvane-preload-locales',
    apply: 'build',
    transformIndexHtml: {
      order: 'post',
      handler(_html, ctx) {
        const chunks = Object.values(ctx.bundle ?? {}).filter(
          (c) => c.type === 'chunk' && /\/src\/locales\/[a-z]+\.ts$/.test(c.facadeModuleId ?? ''),
        );
        return chunks.map((c) => ({
          tag: 'link',
          attrs: { rel: 'modulepreload', crossorigin: true, href: `/${c.fileName}` },
          injectTo: 'head' as const,
        }));
      },
    },
  };
}

// The built page (dist/) is embedded into the program; the development server is used only by
// development builds.
export default defineConfig({
  plugins: [react(), preload_locales()],
  clearScreen: false,
  server: { port: 1420, strictPort: true },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    chunkSizeWarningLimit: 4096,
    rolldownOptions: { output: { assetFileNames: asset_file_name } },
  },
  test: { environment: 'node', include: ['src/**/*.test.ts'] },
});
