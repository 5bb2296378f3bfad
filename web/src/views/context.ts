// The shared values that every screen builder receives. Each is derived when it is first read
// and kept until what it depends on changes, so a builder that never reads the clock is not
// re-run by it: with no match the start-up timeline, and with it the clock, is never read.
import { computed } from 'vue'
import type { AppController, TimelineRow } from '../store/controller'
import type { AppState, MatchRun } from '../store/state'
import { playModeByQueue } from '../records'
import type { MatchInfo, MatchmakingStatus, Player, PlayMode, QueueEntry, QueueInfo } from '../records'
import { avatarUrl } from './helpers'

export interface ViewContext {
  c: AppController
  s: AppState
  now: number
  /** an empty record when nobody is signed in */
  player: Partial<Player>
  status: MatchmakingStatus
  name: string
  headUrl: string
  rankedOn: boolean
  m: MatchInfo | null
  /** the run of the current match, else null */
  run: MatchRun | null
  tl: TimelineRow[]
  ingame: boolean
  starting: boolean
  q: QueueEntry | null
  inQueue: boolean
  queueOf: (id: string | null | undefined) => QueueInfo | undefined
  modeOfQueue: (queue: string | null | undefined) => PlayMode
  showApp: boolean
}

// `now` fixes the clock (tests); without it the context reads the state's clock.
export function viewContext(c: AppController, now?: number): ViewContext {
  const s = c.s
  const time = () => now ?? s.now
  const player = computed<Partial<Player>>(() => s.player ?? {})
  const status = computed<MatchmakingStatus>(() => s.status ?? {})
  const name = computed(() => (typeof player.value.name === 'string' ? player.value.name : ''))
  const m = computed(() => status.value.match ?? null)
  const run = computed(() => {
    const match = m.value
    return match && s.run && s.run.matchId === match.matchId ? s.run : null
  })
  const tl = computed(() => c.timeline(run.value ?? { at: time() }, time()))
  const ingame = computed(() => {
    if (!m.value || !s.gameRunning || !run.value?.connectedAt) return false
    const rows = tl.value
    const lastEnd = rows.length > 0 ? rows[rows.length - 1]?.[1] : null
    return typeof lastEnd === 'number' && time() - lastEnd > 600
  })
  const q = computed(() => status.value.queue ?? null)
  return {
    c,
    s,
    get now() {
      return time()
    },
    get player() {
      return player.value
    },
    get status() {
      return status.value
    },
    get name() {
      return name.value
    },
    get headUrl() {
      return avatarUrl(name.value, 64)
    },
    get rankedOn() {
      return !!s.ver?.rankedEnabled
    },
    get m() {
      return m.value
    },
    get run() {
      return run.value
    },
    get tl() {
      return tl.value
    },
    get ingame() {
      return ingame.value
    },
    get starting() {
      return !!m.value && !ingame.value && !s.crash
    },
    get q() {
      return q.value
    },
    get inQueue() {
      return !!q.value && !status.value.offer && !m.value
    },
    queueOf: (id) => s.queues.find((x) => x.id === id),
    modeOfQueue: playModeByQueue,
    get showApp() {
      return s.screen === 'app'
    },
  }
}

// The service's records as they are before anything has loaded.
const unloaded: Partial<AppState> = {
  info: null, ver: null, player: null, status: {}, stats: null, queues: [], regions: [], pings: {}, maps: [], live: [],
  news: [], profile: null, board: [], lobbyList: [], p2pList: [], lobby: null, progress: null, packs: null, run: null,
  crash: null, post: null,
}

// The controller as a builder sees it when its own data made it fail: every record unloaded,
// everything else (and every write) the real state's.
export function unloadedController(c: AppController): AppController {
  const s = new Proxy(c.s, {
    get: (state, key) => (Object.hasOwn(unloaded, key) ? unloaded[key as keyof AppState] : state[key as keyof AppState]),
  })
  return Object.assign(Object.create(c) as AppController, { s })
}

// One screen's view: a builder that fails on its data shows its empty state (the same builder
// over unloaded records), and one that fails even then shows nothing of its own; the frame and
// the other screens stay.
export function guardedView<P>(build: (x: ViewContext) => P, x: ViewContext, empty: () => ViewContext): P {
  try {
    return build(x)
  } catch (e) {
    if (import.meta.env.DEV) console.warn(e)
    try {
      return build(empty())
    } catch {
      return {} as P
    }
  }
}
