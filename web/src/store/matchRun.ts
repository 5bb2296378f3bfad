// The start-up steps of a match run. Times are local clock readings in milliseconds.
import type { MatchRun } from './state'

export type { CrashInfo, MatchRun } from './state'

/** Time left to rejoin when the match names no deadline. */
export const rejoinWindow = 180000

/** Shortest shown time of each starting row: lock, server, map and files, ready, launch. */
export const stepMinimums = [700, 900, 1500, 1000, 1200] as const

export type Step = [start: number | null, end: number | null]

function step(start: number | null, event: number | null | undefined, minimum: number, now: number): Step {
  if (start == null || event == null) return [start, null]
  const end = Math.max(event, start + minimum)
  return [start, end <= now ? end : null]
}

/** The six start-up steps of a run: lock, server, map, files, ready, launch. */
export function timeline(run: Pick<MatchRun, 'at' | 'readyAt' | 'filesAt' | 'gameAt'>, now: number): Step[] {
  const [lockMin, serverMin, mapMin, readyMin, launchMin] = stepMinimums
  const lock = step(run.at, run.at, lockMin, now)
  const server = step(lock[1], run.at, serverMin, now)
  const map = step(server[1], run.readyAt, mapMin, now)
  const files = step(server[1], run.filesAt, mapMin, now)
  const readyStart = map[1] != null && files[1] != null ? Math.max(map[1], files[1]) : null
  const ready = step(readyStart, run.readyAt, readyMin, now)
  const launch = step(ready[1], run.gameAt, launchMin, now)
  return [lock, server, map, files, ready, launch]
}
