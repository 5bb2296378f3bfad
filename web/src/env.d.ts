/// <reference types="vite/client" />

declare module '*.vue' {
  import type { DefineComponent } from 'vue'
  const component: DefineComponent<object, object, unknown>
  export default component
}

// Installed by the native shell before any page script runs (only in window "main").
interface VdhBridge {
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>
  listen(event: string, handler: (event: { event: string; payload: unknown }) => void): Promise<() => void>
}

interface Window {
  __VDH__?: VdhBridge
}
