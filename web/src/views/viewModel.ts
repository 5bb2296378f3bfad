// The view model: one flat record of ready-to-render values and handlers, rebuilt from the
// controller's state and the clock. Each key comes from exactly one builder.
import type { AppController } from '../store/controller'
import type { AppState } from '../store/state'
import { viewContext } from './context'
import { routingView } from './routing'
import { bootView } from './boot'
import { loginView } from './login'
import { sidebarView } from './sidebar'
import { playView } from './play'
import { offerView } from './offer'
import { startingView } from './starting'
import { postView } from './post'
import { boardTab, liveTab, newsRows, profileTab } from './tabs'
import { settingsView } from './settings'
import { lobbiesView } from './lobbies'
import type { ViewContext } from './context'

// Boot, sign-in and the sidebar.
export function shellView(x: ViewContext) {
  return { ...bootView(x), ...loginView(x), ...sidebarView(x) }
}

// The service's records as they are before anything has loaded.
const unloaded: Partial<AppState> = {
  info: null, ver: null, player: null, status: {}, stats: null, queues: [], regions: [], pings: {}, maps: [], live: [],
  news: [], profile: null, board: [], lobbyList: [], p2pList: [], lobby: null, progress: null, packs: null, run: null,
  crash: null, post: null,
}

// The controller as a builder sees it when its own data made it fail: every record unloaded,
// everything else (and every write) the real state's.
function unloadedController(c: AppController): AppController {
  const s = new Proxy(c.s, {
    get: (state, key) => (Object.hasOwn(unloaded, key) ? unloaded[key as keyof AppState] : state[key as keyof AppState]),
  })
  return Object.assign(Object.create(c) as AppController, { s })
}

export function buildViewModel(c: AppController, now: number = c.s.now) {
  let blank: ViewContext | undefined
  const empty = () => (blank ??= viewContext(unloadedController(c), now))
  let x: ViewContext
  try {
    x = viewContext(c, now)
  } catch {
    x = empty()
  }
  // A part whose data makes it fail shows its empty state; the others and the frame stay.
  const part = <P>(build: (x: ViewContext) => P): P => {
    try {
      return build(x)
    } catch (e) {
      if (import.meta.env.DEV) console.warn(e)
      try {
        return build(empty())
      } catch {
        // then only this part's keys are missing, and its screen draws what it can
        return {} as P
      }
    }
  }
  return {
    ...part(routingView),
    ...part(shellView),
    ...part(playView),
    ...part(offerView),
    ...part(startingView),
    ...part(postView),
    ...part(liveTab),
    ...part(profileTab),
    ...part(boardTab),
    ...part(newsRows),
    ...part(settingsView),
    ...part(lobbiesView),
  }
}

export type ViewModel = ReturnType<typeof buildViewModel>
