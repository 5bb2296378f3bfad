// The page's one controller: the state `s`, a few plain fields and every action, mixed in
// from the modules under actions/. A new module is one more entry in `actionModules`.
// Methods must declare their return types (the controller's type is built from them).
import type { TimelineRow } from './actions/match'
import type { AppState } from './state'
import { createState } from './state'
import { coreActions } from './actions/core'
import { startupActions } from './actions/startup'
import { sessionActions } from './actions/session'
import { mainLoopActions } from './actions/mainLoop'
import { matchActions } from './actions/match'
import { playActions } from './actions/play'
import { lobbyActions } from './actions/lobby'
import { tabsActions } from './actions/tabs'
import { settingsActions } from './actions/settings'
import { presenceActions } from './actions/presence'

const actionModules = {
  ...coreActions,
  ...startupActions,
  ...sessionActions,
  ...mainLoopActions,
  ...matchActions,
  ...playActions,
  ...lobbyActions,
  ...tabsActions,
  ...settingsActions,
  ...presenceActions,
}

export type Actions = typeof actionModules

export interface Timers {
  poll?: ReturnType<typeof setInterval>
  slow?: ReturnType<typeof setInterval>
  ping?: ReturnType<typeof setInterval>
  lobby?: ReturnType<typeof setInterval>
  updates?: ReturnType<typeof setInterval>
}

// Plain fields: changing them re-renders nothing.
export interface ControllerFields {
  s: AppState
  /** the 250 ms page clock */
  clock?: ReturnType<typeof setInterval>
  timers?: Timers
  firstPoll: boolean
  seq: number
  minSeq: number
  declined: boolean
  skew: number
  voteFor?: string | number
  voteSpan: number
  presenceJson: string
  lastCheck: number
}

export interface AppController extends ControllerFields, Actions {}

export type { TimelineRow }

// A controller with fresh state; nothing runs until `init`.
export function createController(now?: number): AppController {
  const fields: ControllerFields = {
    s: createState(now),
    firstPoll: false,
    seq: 0,
    minSeq: 0,
    declined: false,
    skew: 0,
    voteSpan: 0,
    presenceJson: '',
    lastCheck: 0,
  }
  return Object.assign(fields, actionModules) as AppController
}
