// The shared values that every screen builder receives.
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

export function viewContext(c: AppController, now: number = c.s.now): ViewContext {
  const s = c.s
  const player: Partial<Player> = s.player ?? {}
  const status: MatchmakingStatus = s.status ?? {}
  const name = typeof player.name === 'string' ? player.name : ''
  const m = status.match ?? null
  const run = m && s.run && s.run.matchId === m.matchId ? s.run : null
  const tl = c.timeline(run ?? { at: now }, now)
  const last = tl.length > 0 ? tl[tl.length - 1] : null
  const lastEnd = last ? last[1] : null
  const ingame = !!m && s.gameRunning && !!run?.connectedAt && typeof lastEnd === 'number' && now - lastEnd > 600
  const q = status.queue ?? null
  return {
    c,
    s,
    now,
    player,
    status,
    name,
    headUrl: avatarUrl(name, 64),
    rankedOn: !!s.ver?.rankedEnabled,
    m,
    run,
    tl,
    ingame,
    starting: !!m && !ingame && !s.crash,
    q,
    inQueue: !!q && !status.offer && !m,
    queueOf: (id) => s.queues.find((x) => x.id === id),
    modeOfQueue: playModeByQueue,
    showApp: s.screen === 'app',
  }
}
