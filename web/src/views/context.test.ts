// Each screen's view is a computed of its builder: a clock tick or a poll rebuilds only the
// views that read what changed.
import { computed } from 'vue'
import { describe, expect, it } from 'vitest'
import { createController } from '../store/controller'
import type { AppState } from '../store/state'
import type { MatchInfo } from '../records'
import { viewContext } from './context'
import type { ViewContext } from './context'
import { routingView } from './routing'
import { clockView, sidebarView } from './sidebar'
import { playView } from './play'
import { newsRows } from './tabs'
import { ingameView, startingView } from './starting'
import { lobbyListView } from './lobbies'

const match: MatchInfo = { matchId: 'm1', state: 'RUNNING', role: 'player', port: 25565, mode: '1v1', map: 'canyon', region: 'eu' }
const home: Partial<AppState> = {
  screen: 'app',
  player: { uuid: 'u', name: 'Steve' },
  news: [{ version: '1.4', date: '2026-05-04T17:00:00Z', changelog: '- a', url: 'https://x/1' }],
}

function views(state: Partial<AppState>, builders: Record<string, (x: ViewContext) => unknown>) {
  const c = createController(Date.parse('2026-05-04T18:00:00Z'))
  c.set(state)
  const x = viewContext(c)
  const refs = Object.fromEntries(Object.entries(builders).map(([k, b]) => [k, computed(() => b(x))]))
  const read = () => Object.fromEntries(Object.entries(refs).map(([k, r]) => [k, r.value]))
  return { c, read }
}

describe('rebuilding only what changed', () => {
  it.each([
    ['the home screen', home, { routingView, sidebarView, playView, newsRows }],
    ['a queue on the home screen', { ...home, status: { queue: { queue: 'casual_2v2', region: 'eu', since: '2026-05-04T17:59:00Z' } } }, { routingView, sidebarView, playView, newsRows }],
    ['the lobby list', { ...home, tab: 'lobbies', lobbyList: [{ id: 'L7', host: 'Ann', mode: '2v2', players: 1, size: 4, public: true, region: 'eu' }] }, { lobbyListView }],
    ['a match being played', { ...home, status: { match }, gameRunning: true, run: { matchId: 'm1', at: 0, connectedAt: 1 } }, { sidebarView, playView, ingameView }],
  ] as const)('a clock tick leaves the views of %s as they were', (_name, state, builders) => {
    const { c, read } = views(state as Partial<AppState>, builders)
    const before = read()
    c.s.now += 250
    const after = read()
    for (const k of Object.keys(builders)) expect(after[k], k).toBe(before[k])
  })

  it.each([
    ['queue time', { ...home, status: { queue: { queue: 'casual_2v2', region: 'eu', since: '2026-05-04T17:59:00Z' } } }, clockView],
    ['start-up steps', { ...home, status: { match }, run: { matchId: 'm1', at: Date.parse('2026-05-04T17:59:58Z') } }, startingView],
  ] as const)('a clock tick rebuilds the %s', (_name, state, builder) => {
    const { c, read } = views(state as Partial<AppState>, { builder })
    const before = read().builder
    c.s.now += 1000
    expect(read().builder).not.toBe(before)
    expect(read().builder).not.toEqual(before)
  })

  it('a poll that changes the stats rebuilds the play view only', () => {
    const { c, read } = views(home, { routingView, sidebarView, playView, newsRows })
    const before = read()
    c.s.stats = { online: 12, inQueue: 3 }
    const after = read()
    expect(Object.keys(before).filter((k) => after[k] !== before[k])).toEqual(['playView'])
  })
})
