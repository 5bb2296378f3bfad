/// <reference types="vite/client" />

declare module '*.vue' {
  import type { DefineComponent } from 'vue'
  const component: DefineComponent<object, object, unknown>
  export default component
}

interface ImportMetaEnv {
  readonly VITE_SERVICE_BASE?: string
  readonly VITE_TERMS_PAGE?: string
  readonly VITE_DISCORD_INVITE?: string
  readonly VITE_LAUNCHER_PAGE?: string
  readonly VITE_SUPPORT_PAGE?: string
  readonly VITE_WEBSITE_DEFAULT?: string
  readonly VITE_CONTACT_ADDRESS?: string
  readonly VITE_AVATAR_SERVICE?: string
}

// Installed by the native shell before any page script runs (only in window "main").
interface VdhBridge {
  // The addresses the back end uses (the build's, or a development build's replacements).
  readonly settings?: { readonly serviceBase?: unknown; readonly avatarService?: unknown }
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>
  listen(event: string, handler: (event: { event: string; payload: unknown }) => void): Promise<() => void>
}

interface Window {
  __VDH__?: VdhBridge
}
