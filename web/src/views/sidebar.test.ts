import { describe, expect, it, vi } from 'vitest'
import type { MatchInfo } from '../records'
import { createController } from '../store/controller'
import type { AppState } from '../store/state'
import { viewContext } from './context'
import type { ViewContext } from './context'
import { clockView, sidebarView } from './sidebar'

const NOW = Date.parse('2026-05-04T18:00:00Z')
const info = { version: '0.1.27', required: false, update: null, website: 'https://svc.test' }
const match: MatchInfo = { matchId: 'm1', state: 'RUNNING', role: 'player', port: 1, mode: '1v1', map: 'canyon', region: 'eu' }

function ctx(state: Partial<AppState>, timeline?: [number | null, number | null][]) {
  const c = createController(NOW)
  c.set({ screen: 'app', info, ver: { rankedEnabled: true, forge: '47.4.0', mods: [{ file: 'vardenholt-1.4.1.jar', sha256: 'a' }] }, ...state })
  c.s.regions = [{ code: 'eu', name: 'Europe', pingHost: 'e' }]
  c.s.queues = [{ id: 'ranked_1v1', name: 'Ranked', waiting: 3 }]
  if (timeline) c.timeline = () => timeline
  return viewContext(c, NOW)
}

// The sidebar as it shows, its times included.
const view = (x: ViewContext) => ({ ...sidebarView(x), ...clockView(x) })

describe('files line', () => {
  const progress = { stage: 'mods', done: 3, total: 8 }
  it.each([
    ['ready', {}, ['#55ff55', 'VDH 1.4.1 · READY']],
    ['no own jar', { ver: { mods: [{ file: 'jei.jar', sha256: 'b' }] } }, ['#55ff55', 'GAME FILES · READY']],
    ['installing', { progress }, ['#fbeb3c', 'UPDATING FILES… 38%']],
    ['installing with a zero total', { progress: { stage: 'java', done: 0, total: 0 } }, ['#fbeb3c', 'UPDATING FILES… 0%']],
    ['an installation that finished', { progress: { stage: 'done', done: 1, total: 1 } }, ['#55ff55', 'VDH 1.4.1 · READY']],
    ['launcher too old', { info: { ...info, required: true } }, ['#f19a0f', 'LAUNCHER UPDATE NEEDED']],
    ['installing with the launcher too old', { progress, info: { ...info, required: true } }, ['#f19a0f', 'UPDATING FILES… 38%']],
  ])('%s', (_n, state, want) => {
    const v = view(ctx(state as Partial<AppState>))
    expect([v.filesColor, v.filesLabel]).toEqual(want)
  })

  it('names the Forge of the installed record, or the default', () => {
    expect(view(ctx({ ver: { forge: '48.1.0' } })).engineLabel).toBe('FORGE 48.1.0 · JAVA 17')
    expect(view(ctx({ ver: null })).engineLabel).toBe('FORGE 47.4.0 · JAVA 17')
  })
})

describe('queue card', () => {
  const since = new Date(NOW - 83000).toISOString()
  it.each([
    ['ranked with 3 waiting', { queue: 'ranked_1v1', region: 'eu', since }, 'Ranked · Europe · 3 in queue'],
    ['a queue the list does not know', { queue: 'odd_queue', region: 'xx', since }, 'Casual · XX · 0 in queue'],
  ])('%s', (_n, queue, desc) => {
    const v = view(ctx({ status: { queue } }))
    expect([v.inQueue, v.queueTime, v.queueDesc]).toEqual([true, '1:23', desc])
  })

  it('an offer hides the card', () => {
    const v = view(ctx({ status: { queue: { queue: 'ranked_1v1', region: 'eu', since }, offer: { id: 1 } as never } }))
    expect([v.inQueue, v.queueTime, v.queueDesc]).toEqual([false, '0:00', ''])
  })
})

describe('navigation', () => {
  const live = (n: number) => Array.from({ length: n }, (_, i) => ({ matchId: i, map: 'm', mode: '1v1', region: 'eu' }))
  // a run that is in game: connected, its last step ended well before now
  const ingame = { gameRunning: true, status: { match: { ...match, startedAt: new Date(NOW - 75000).toISOString() } }, run: { matchId: 'm1', at: 0, connectedAt: NOW - 90000 } }
  const ended: [number, number][] = [[0, 1], [1, 2], [2, 3], [2, 3], [3, 4], [4, NOW - 1000]]
  it.each([
    ['no live matches', {}, undefined, ['', '']],
    ['four live matches', { live: live(4) }, undefined, ['4', '']],
    ['own match in game', { live: live(4), ...ingame }, ended, ['YOU', '']],
    ['ladder closed', { ver: { rankedEnabled: false } }, undefined, ['', 'SOON']],
  ])('%s', (_n, state, tl, [liveTag, boardTag]) => {
    const v = view(ctx(state as Partial<AppState>, tl))
    expect([v.nav[1]!.tag, v.nav[4]!.tag]).toEqual([liveTag, boardTag])
  })

  it('the in-match badge runs from the match start, else from the connection', () => {
    const v = view(ctx(ingame as Partial<AppState>, ended))
    expect([v.inGameBadge, v.gameTime]).toEqual([true, '1:15'])
    const noStart = view(ctx({ ...ingame, status: { match } } as Partial<AppState>, ended))
    expect(noStart.gameTime).toBe('1:30')
  })

  it('the selected row carries the gold look; a click opens its tab', () => {
    const x = ctx({ tab: 'live' })
    const v = sidebarView(x)
    expect(v.nav.map((r) => r.selected)).toEqual([false, true, false, false, false, false])
    expect(v.nav[1]).toMatchObject({ tileBg: '#f19a0f', iconColor: '#380000', color: '#fef481', bar: 'inset 3px 0 0 0 #f19a0f' })
    x.c.openTab = vi.fn()
    v.nav[5]!.onClick()
    expect(x.c.openTab).toHaveBeenCalledWith('settings')
  })

  it('links open through the back end and never navigate the page', () => {
    const x = ctx({})
    const call = vi.fn(() => Promise.resolve(null))
    x.c.call = call as never
    const v = sidebarView(x)
    const e = { preventDefault: vi.fn() } as unknown as Event
    v.onContact(e)
    expect(e.preventDefault).toHaveBeenCalled()
    expect(call).toHaveBeenCalledWith('open', { target: v.contactUrl })
    expect(v.contactUrl).toBe('mailto:' + v.contactEmail)
    expect(v.websiteUrl).toBe('https://svc.test')
  })
})
