/// <reference types="vitest/config" />
import { defineConfig } from 'vite'
import vue from '@vitejs/plugin-vue'
import { readFileSync } from 'node:fs'
import { pageSizes } from './scripts/sizes.mjs'
import { pageEnv } from './scripts/buildSettings.mjs'

// The outside addresses: those the CMake build gives, else the defaults of its settings file.
Object.assign(process.env, pageEnv(readFileSync(new URL('../cmake/settings.cmake', import.meta.url), 'utf8'), process.env))

// The native shell serves dist/ from memory under app://main/; the development server
// stands in for it on port 1420.
export default defineConfig({
  plugins: [vue(), pageSizes()],
  clearScreen: false,
  // Every component uses <script setup>: the Options API support only adds code.
  define: { __VUE_OPTIONS_API__: 'false', __VUE_PROD_DEVTOOLS__: 'false', __VUE_PROD_HYDRATION_MISMATCH_DETAILS__: 'false' },
  server: { port: 1420, strictPort: true },
  build: {
    target: 'es2022',
    // WebKitGTK supports modulepreload; the polyfill would only add code.
    modulePreload: { polyfill: false },
    assetsInlineLimit: 0,
    // The script is embedded in the executable and parsed on every start: terser's passes
    // make it smaller than esbuild's minifier does.
    minify: 'terser',
    terserOptions: { ecma: 2020, module: true, compress: { passes: 3 } },
  },
  test: {
    environment: 'happy-dom',
    include: ['src/**/*.test.ts', 'scripts/**/*.test.mjs'],
  },
})
