// Temporary: the types of controller methods that other action modules provide.
declare module './controller' {
  interface AppController {
    repair(): Promise<void>
    signOut(): Promise<void>
  }
}
export {}
