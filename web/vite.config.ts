/// <reference types="vitest/config" />
import { defineConfig } from 'vite'
import vue from '@vitejs/plugin-vue'
import { pageSizes } from './scripts/sizes.mjs'

// The native shell serves dist/ from memory under app://main/; the development server
// stands in for it on port 1420.
export default defineConfig({
  plugins: [vue(), pageSizes()],
  clearScreen: false,
  server: { port: 1420, strictPort: true },
  build: {
    target: 'es2022',
    // WebKitGTK supports modulepreload; the polyfill would only add code.
    modulePreload: { polyfill: false },
    assetsInlineLimit: 0,
  },
  test: {
    environment: 'happy-dom',
    include: ['src/**/*.test.ts', 'scripts/**/*.test.mjs'],
  },
})
