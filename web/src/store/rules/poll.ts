// Decisions of the status poll, kept free of effects so that each can be checked alone.
// The controller's poll applies them in order and does the requests and state writes.
import { SESSION_EXPIRED, parseTime } from '../../records'
import type { Id, MatchInfo, MatchmakingStatus, MatchOffer, MatchResult } from '../../records'
import type { CrashInfo, MatchRun } from '../state'

/** Vote span when the offer does not tell it. */
export const DEFAULT_VOTE_SPAN = 15000
/** A game whose match left the status this long ago is stopped. */
export const OVER_STOP_MS = 130000
/** A game that lost its match's connection this long ago is stopped. */
export const LOST_STOP_MS = 5000

export type PollFailure = 'expired' | 'down'

export function pollFailure(error: unknown): PollFailure {
  return String(error) === SESSION_EXPIRED ? 'expired' : 'down'
}

/** Locale key of the message for an offer that went away, or null for none. */
export function vanishedOfferMessage(prev: MatchmakingStatus, next: MatchmakingStatus, declined: boolean): string | null {
  if (!prev.offer || next.offer || next.match || declined) return null
  return next.queue ? 'queue.someoneDeclined' : 'queue.missed'
}

/** Service clock minus local clock from the offer's `now`, or null when it carries none. */
export function offerSkew(offer: MatchOffer | null | undefined, localNow: number): number | null {
  const at = parseTime(offer?.now)
  return Number.isNaN(at) ? null : at - localNow
}

export type OfferChange = 'new' | 'gone' | null

export function offerChange(prev: MatchmakingStatus, next: MatchmakingStatus): OfferChange {
  if (next.offer && (!prev.offer || prev.offer.id !== next.offer.id)) return 'new'
  if (prev.offer && !next.offer) return 'gone'
  return null
}

/** The vote span to take for this offer, or null when it was already taken (or no vote runs). */
export function voteSpanFor(offer: MatchOffer | null | undefined, voteFor: Id | undefined): { voteFor: Id; voteSpan: number } | null {
  if (!offer || offer.phase !== 'vote' || voteFor === offer.id) return null
  const span = parseTime(offer.voteEndsAt) - parseTime(offer.now)
  return { voteFor: offer.id, voteSpan: span === 0 || Number.isNaN(span) ? DEFAULT_VOTE_SPAN : span }
}

export function isUnderWay(m: MatchInfo | null | undefined): boolean {
  return !!m && (m.state === 'READY' || m.state === 'RUNNING')
}

/** First answer after entering the app: the player is away from a running match of theirs. */
export function awayFromMatch(status: MatchmakingStatus, gameRunning: boolean): boolean {
  const m = status.match
  return !!m && isUnderWay(m) && m.role !== 'spectator' && !m.connected && !gameRunning
}

export interface RunStep {
  /** a new run must start for this match */
  fresh: boolean
  /** fields to set on the (possibly new) run */
  patch: Partial<MatchRun>
}

/** How the run follows the status's match at this answer. */
export function runStep(run: MatchRun | null, m: MatchInfo, now: number): RunStep {
  const fresh = !run || run.matchId !== m.matchId
  const cur: Partial<MatchRun> = fresh ? {} : run!
  const patch: Partial<MatchRun> = {}
  if (m.host && cur.readyAt == null) patch.readyAt = now
  if (m.connected && cur.connectedAt == null) patch.connectedAt = now
  return { fresh, patch }
}

export interface LaunchGate {
  gameRunning: boolean
  crash: CrashInfo | null
  /** a solo game is starting or running: its `play` holds the one game slot */
  solo: boolean
}

export function shouldLaunch(m: MatchInfo, run: MatchRun | null, g: LaunchGate): boolean {
  return !!m.host && !!run && run.matchId === m.matchId && !run.launched && !g.gameRunning && !g.crash && !g.solo
}

export interface WatchdogInput {
  run: MatchRun | null
  status: MatchmakingStatus
  now: number
  gameRunning: boolean
  solo: boolean
}

export interface WatchdogStep {
  lostAt: number | undefined
  overAt: number | undefined
  stop: boolean
}

/** The watchdog's marks and verdict, or null when it does not watch this game. */
export function watchdog({ run, status, now, gameRunning, solo }: WatchdogInput): WatchdogStep | null {
  if (!gameRunning || solo || !run || run.connectedAt == null) return null
  const m = status.match
  const same = !!m && m.matchId === run.matchId
  const lost = same && !m!.connected
  const lostAt = lost ? (run.lostAt ?? now) : undefined
  const overAt = !same ? (run.overAt ?? now) : (run.overAt ?? undefined)
  const stop = (!same && now - overAt! >= OVER_STOP_MS) || (lostAt !== undefined && now - lostAt >= LOST_STOP_MS)
  return { lostAt, overAt, stop }
}

/** A result to show now, or null. */
export function resultToShow(status: MatchmakingStatus, seenResult: Id | null, gameRunning: boolean): MatchResult | null {
  const r = status.lastResult
  if (!r || gameRunning) return null
  // The stored id went through JSON; an id is a text or an integer, so compare as text.
  return seenResult != null && String(r.matchId) === String(seenResult) ? null : r
}
