import { afterEach, describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import type { LauncherVersion, MatchmakingStatus } from '../../records'
import { createController } from '../controller'
import { fails, fakeBridge } from '../../testing/fakeBridge'

const info = { version: '0.1.27', required: false, update: null, website: 'https://svc.test' }
const installed: LauncherVersion = { mods: [{ file: 'vardenholt-1.4.1.jar', sha256: 'a' }, { file: 'jei.jar', sha256: 'b' }] }

function setup(fetched: LauncherVersion, status: MatchmakingStatus = {}) {
  const bridge = fakeBridge({
    boot: info,
    api: (args: Record<string, unknown>) => (args.path === '/api/launcher/version' ? fetched : null),
  })
  const c = createController(0)
  c.s.screen = 'app'
  c.s.ver = installed
  c.s.status = status
  return { c, bridge }
}

const apiCalls = (bridge: ReturnType<typeof fakeBridge>) =>
  bridge.calls.filter((x) => x.cmd === 'api').map((x) => `${x.args.method} ${x.args.path}`)

afterEach(() => {
  delete window.__VDH__
  vi.useRealTimers()
})

describe('checkUpdates', () => {
  const queued = { queue: { queue: 'ranked_1v1', region: 'eu', since: '' } }

  it.each([
    ['own jar moves on while queued', { mods: [{ file: 'vardenholt-1.4.2.jar', sha256: 'c' }] }, queued, '1.4.2', ['DELETE /api/launcher/queue']],
    ['own jar dropped while in a lobby', { mods: [{ file: 'jei.jar', sha256: 'b' }] }, { lobby: { id: 7 } }, 'mods', ['POST /api/launcher/lobbies/7/leave']],
    ['found during an offer: nothing is left', { mods: [] }, { ...queued, offer: { id: 'o' } as never }, 'mods', []],
  ])('%s', async (_n, fetched, status, modUpdate, leaves) => {
    const { c, bridge } = setup(fetched as LauncherVersion, status)
    await c.checkUpdates(true)
    expect(c.s.modUpdate).toBe(modUpdate)
    expect(apiCalls(bridge).filter((x) => !x.startsWith('GET'))).toEqual(leaves)
    expect(c.s.toast).toBe(leaves.length ? 'A game update is out. Restart the launcher to install it.' : null)
    expect(c.s.ver).toEqual(installed)
  })

  it('a mod list without the own jar is reported once, not on every check', async () => {
    const { c, bridge } = setup({ mods: [{ file: 'jei.jar', sha256: 'z' }] }, queued)
    await c.checkUpdates()
    c.s.toast = null
    await c.checkUpdates()
    expect(apiCalls(bridge).filter((x) => x.startsWith('DELETE'))).toHaveLength(1)
    expect(c.s.toast).toBeNull()
  })

  it('unforced checks wait ten minutes unless queued; boot answers are merged', async () => {
    const { c, bridge } = setup(installed)
    vi.useFakeTimers({ now: 1_000_000 })
    await c.checkUpdates()
    vi.setSystemTime(1_000_000 + 599_999)
    await c.checkUpdates()
    expect(bridge.commands().filter((x) => x === 'boot')).toHaveLength(1)
    c.s.status = queued
    await c.checkUpdates()
    expect(bridge.commands().filter((x) => x === 'boot')).toHaveLength(2)
    expect(c.s.info).toEqual(info)
  })
})

describe('ping', () => {
  it('measures every region and picks the nearest when the current one is not listed', async () => {
    const ms: Record<string, number | null> = { 'eu.test': 80, 'na.test': 30 }
    fakeBridge({ ping: (args: Record<string, unknown>) => ms[String(args.host)] ?? null })
    const c = createController(0)
    c.s.regions = [
      { code: 'eu', name: 'Europe', pingHost: 'eu.test' },
      { code: 'na', name: 'North America', pingHost: 'na.test' },
    ]
    c.s.region = 'xx'
    await c.ping()
    expect(c.s.pings).toEqual({ eu: 80, na: 30 })
    expect(c.s.region).toBe('na')
    expect(localStorage.getItem('vdh.region')).toBe('"na"')
    localStorage.removeItem('vdh.region')
  })

  it('a failed probe keeps what answered and chooses nothing', async () => {
    fakeBridge({ ping: (args: Record<string, unknown>) => (args.host === 'eu.test' ? 12 : Promise.reject('no route')) })
    const c = createController(0)
    c.s.regions = [
      { code: 'eu', name: 'Europe', pingHost: 'eu.test' },
      { code: 'na', name: 'North America', pingHost: 'na.test' },
    ]
    await c.ping()
    expect(c.s.region).toBe('')
  })
})

describe('enterApp', () => {
  it('replaces all five timers; a second entry leaves one of each running', async () => {
    vi.useFakeTimers()
    const bridge = fakeBridge({ api: (args: Record<string, unknown>) => (args.path === '/api/launcher/news' ? null : []), ping: 5, boot: info })
    const c = createController(0)
    c.enterApp()
    c.enterApp()
    await flushPromises()
    expect(c.s.news).toEqual([])
    const before = apiCalls(bridge).filter((x) => x === 'GET /api/launcher/me').length
    await vi.advanceTimersByTimeAsync(2000)
    expect(apiCalls(bridge).filter((x) => x === 'GET /api/launcher/me').length).toBe(before + 1)
    expect(Object.keys(c.timers!)).toEqual(['poll', 'slow', 'ping', 'lobby', 'updates'])
    for (const h of Object.values(c.timers!)) clearInterval(h)
  })

  it('a failing list keeps the old one', async () => {
    fakeBridge({ api: fails('HTTP 500'), ping: 5 })
    const c = createController(0)
    c.s.maps = [{ folder: 'canyon', name: 'Red Canyon' }]
    c.enterApp()
    await flushPromises()
    expect(c.s.maps).toEqual([{ folder: 'canyon', name: 'Red Canyon' }])
    for (const h of Object.values(c.timers!)) clearInterval(h)
  })
})

describe('restartForUpdate', () => {
  it.each([
    ['queued', { queue: { queue: 'q', region: 'eu', since: '' } }, false, 0],
    ['a game runs', {}, true, 0],
    ['free', {}, false, 1],
  ])('%s', (_n, status, gameRunning, restarts) => {
    const bridge = fakeBridge({ restart: null })
    const c = createController(0)
    c.s.status = status
    c.s.gameRunning = gameRunning
    c.restartForUpdate()
    expect(bridge.commands().filter((x) => x === 'restart')).toHaveLength(restarts)
    expect(c.s.toast).toBe(restarts ? null : 'Finish your game or leave the queue first.')
  })
})
