// Temporary: the types of controller methods that other action modules provide.
import type { MatchInfo } from '../records'

declare module './controller' {
  interface AppController {
    needsUpdate(): boolean
    checkUpdates(force?: boolean): Promise<void>
    playSolo(tutorial?: boolean, join?: string): Promise<void>
    repair(): Promise<void>
    signOut(): Promise<void>
    stopWatching(m: MatchInfo): Promise<void>
  }
}
export {}
