import { describe, expect, it } from 'vitest'
import { timeline, type MatchRun } from './matchRun'

const at = 10000

describe('timeline', () => {
  // [lock, server, map, files, ready, launch] as [start, end] offsets from `at` (null = not set)
  const cases: Array<{ name: string; run: Partial<MatchRun>; now: number; want: Array<[number | null, number | null]> }> = [
    {
      name: 'just begun: only the lock step has started',
      run: {},
      now: 100,
      want: [[0, null], [null, null], [null, null], [null, null], [null, null], [null, null]],
    },
    {
      name: 'lock ends after its minimum, server then runs its own',
      run: {},
      now: 1000,
      want: [[0, 700], [700, null], [null, null], [null, null], [null, null], [null, null]],
    },
    {
      name: 'without a server the map step waits, files end on their own time',
      run: { filesAt: at + 5000 },
      now: 6000,
      want: [[0, 700], [700, 1600], [1600, null], [1600, 5000], [null, null], [null, null]],
    },
    {
      name: 'an early server still shows the map for its minimum',
      run: { readyAt: at + 100, filesAt: at + 200 },
      now: 3100,
      want: [[0, 700], [700, 1600], [1600, 3100], [1600, 3100], [3100, null], [null, null]],
    },
    {
      name: 'ready starts at the later of map and files',
      run: { readyAt: at + 100, filesAt: at + 4000 },
      now: 5000,
      want: [[0, 700], [700, 1600], [1600, 3100], [1600, 4000], [4000, 5000], [5000, null]],
    },
    {
      name: 'launch ends once the game started and its minimum passed',
      run: { readyAt: at + 100, filesAt: at + 200, gameAt: at + 9000 },
      now: 9000,
      want: [[0, 700], [700, 1600], [1600, 3100], [1600, 3100], [3100, 4100], [4100, 9000]],
    },
    {
      name: 'an end later than now is not reported yet',
      run: { readyAt: at + 100, filesAt: at + 200, gameAt: at + 4200 },
      now: 5200,
      want: [[0, 700], [700, 1600], [1600, 3100], [1600, 3100], [3100, 4100], [4100, null]],
    },
  ]
  it.each(cases)('$name', ({ run, now, want }) => {
    const got = timeline({ at, ...run }, at + now).map(([s, e]) => [s == null ? null : s - at, e == null ? null : e - at])
    expect(got).toEqual(want)
  })
})
