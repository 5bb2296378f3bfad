import { describe, expect, it, vi } from 'vitest'
import type { MatchResult } from '../records'
import { createController } from '../store/controller'
import type { AppState } from '../store/state'
import { viewContext } from './context'
import { postView } from './post'

const result = (r: Partial<MatchResult> = {}): MatchResult => ({ matchId: 'r1', winner: true, ranked: true, mode: '1v1', map: 'canyon', ...r })

function ctx(post: MatchResult, state: Partial<AppState> = {}) {
  const c = createController(0)
  c.set({ screen: 'app', post, player: { uuid: 'u', name: 'Steve', rank: 'gold', points: 1025 }, ver: { rankedEnabled: true }, ...state })
  c.s.maps = [{ folder: 'canyon', name: 'Red Canyon' }]
  return viewContext(c, 0)
}

describe('results', () => {
  it('a result without players: only the own card, no VS', () => {
    const v = postView(ctx(result({ durationSeconds: 754 })))
    expect(v.postDesc).toBe('RANKED 1V1 · RED CANYON · 12:34')
    expect(v.postCards.map((c) => [c.name, c.tag, c.stat, c.own])).toEqual([['Steve', 'YOU', '—', true]])
  })

  it.each([
    ['without a map', result({ ranked: false, mode: '2v2', map: undefined }), 'CASUAL 2V2 · 0:00'],
    ['with an empty map', result({ ranked: false, mode: '2v2', map: '' }), 'CASUAL 2V2 · 0:00'],
    ['without a mode', result({ mode: undefined, durationSeconds: 61 }), 'RANKED · RED CANYON · 1:01'],
    ['without map and mode', result({ ranked: false, mode: undefined, map: undefined }), 'CASUAL · 0:00'],
  ])('the result line %s leaves the part out', (_n, r, line) => {
    expect(postView(ctx(r as MatchResult)).postDesc).toBe(line)
  })

  it('the player not found: every listed player is an opponent', () => {
    const v = postView(ctx(result({ players: [{ name: 'Alex', team: 1 }, { name: 'Zed', team: 1 }] })))
    expect(v.postCards).toHaveLength(1)
    expect(v.postDesc).toMatch(/ · VS ALEX, ZED$/)
  })

  it('allies around the own card, bots with their faction, opponents only in the line', () => {
    const players = [
      { name: 'Ann', team: 1, faction: 'monsters', delta: 10 },
      { name: 'Steve', team: 1, faction: 'Villagers', delta: 25 },
      { name: 'Bot', isBot: true, team: 1, faction: 'piglins' },
      { name: 'Alex', team: 2, faction: 'piglins' },
    ]
    const v = postView(ctx(result({ players, delta: 25 })))
    expect(v.postCards.map((c) => [c.name, c.tag, c.stat])).toEqual([
      ['Ann', 'ALLY', 'MONSTERS · +10 RP'],
      ['Steve', 'YOU', 'VILLAGERS · +25 RP'],
      ['Bot', 'BOT', 'PIGLINS'],
    ])
    expect(v.postCards[2]!.head).toBe('/assets/grunt.png')
    expect(v.postCards.map((c) => c.animation)).toEqual([
      'vdh-rise .45s ease-out 0.15s both',
      'vdh-rise .45s ease-out 0.25s both',
      'vdh-rise .45s ease-out 0.35s both',
    ])
    expect(v.postDesc).toMatch(/ · VS ALEX$/)
  })

  it.each([
    ['a ranked win of 25', result({ delta: 25 }), {}, ['+25 RP', '#55ff55', 'GOLD · 1,000 → 1,025', 'VICTORY']],
    ['no change reads red', result({ delta: 0, winner: false }), {}, ['0 RP', '#ff6a4d', 'GOLD · 1,025 → 1,025', 'DEFEAT']],
    ['points from the result when the player has none', result({ delta: -12, points: 988 }), { player: { uuid: 'u', name: 'Steve' } }, ['-12 RP', '#ff6a4d', 'UNRANKED · 1,000 → 988', 'VICTORY']],
    ['a casual match', result({ ranked: false }), {}, ['CASUAL', '#9a9fc1', 'UNRATED GAME', 'VICTORY']],
    ['a casual match, ladder closed', result({ ranked: false }), { ver: {} }, ['CASUAL', '#9a9fc1', 'RANKED LADDER · COMING LATER', 'VICTORY']],
  ])('%s', (_n, r, state, want) => {
    const v = postView(ctx(r, state as Partial<AppState>))
    expect([v.postRpLabel, v.postRpColor, v.postRpLine, v.postTitle]).toEqual(want)
  })

  it.each([
    ['casual 2v2 queues casual again', result({ ranked: false, mode: '2v2' }), 'queue', 'casual'],
    ['unranked 1v1 opens the lobbies', result({ ranked: false, mode: '1v1' }), 'lobbies', null],
    ['free-for-all opens the lobbies', result({ ranked: false, mode: 'ffa_4' }), 'lobbies', null],
    ['ranked queues ranked', result(), 'queue', 'ranked'],
  ])('PLAY AGAIN after %s', (_n, r, where, mode) => {
    const x = ctx(r)
    x.c.startQueue = vi.fn(() => Promise.resolve())
    x.c.openTab = vi.fn()
    postView(x).onPostPlayAgain()
    expect(x.s.post).toBeNull()
    if (where === 'queue') {
      expect(x.c.startQueue).toHaveBeenCalledWith(mode)
      expect(x.s.mode).toBe(mode)
    } else expect(x.c.openTab).toHaveBeenCalledWith('lobbies')
    localStorage.removeItem('vdh.mode')
  })
})
