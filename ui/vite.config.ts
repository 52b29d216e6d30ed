import { defineConfig } from 'vitest/config';
import react from '@vitejs/plugin-react';

// The built page (dist/) is embedded into the program; the development server is used only by
// development builds.
export default defineConfig({
  plugins: [react()],
  clearScreen: false,
  server: { port: 1420, strictPort: true },
  build: { outDir: 'dist', emptyOutDir: true, chunkSizeWarningLimit: 4096 },
  test: { environment: 'node', include: ['src/**/*.test.ts'] },
});
