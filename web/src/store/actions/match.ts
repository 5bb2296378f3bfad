// The status poll and the match lifecycle.
import type { MatchInfo } from '../../records'
import { defineActions } from '../defineActions'
import type { MatchRun } from '../state'

/** [start, end] of one start-up step on the local clock; null where not reached. */
export type TimelineRow = readonly [number | null, number | null] | null

export const matchActions = defineActions({
  async poll(): Promise<void> {},

  async stopWatching(_m: MatchInfo): Promise<void> {},

  timeline(_run: Pick<MatchRun, 'at'> & Partial<MatchRun>, _now: number): TimelineRow[] {
    return []
  },
})
