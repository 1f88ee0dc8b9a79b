import { defineConfig } from 'vite'
import vue from '@vitejs/plugin-vue'

export default defineConfig({
  plugins: [vue()],
  // The host serves the built files at the root of its own scheme.
  base: '/',
  server: { port: 1420, strictPort: true },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    // The logo stays a file of its own instead of being inlined into the script.
    assetsInlineLimit: 0,
  },
  test: {
    environment: 'happy-dom',
    include: ['tests/**/*.test.ts'],
    // The first test of a file compiles the components it mounts, which can
    // take seconds on a loaded machine.
    testTimeout: 30_000,
  },
})
