import { afterEach, describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import type { MatchInfo, MeResponse, MatchmakingStatus } from '../../records'
import { createController } from '../controller'
import { fails, fakeBridge, held } from '../../testing/fakeBridge'

const steve = { uuid: 'u-1', name: 'Steve' }
const match = (m: Partial<MatchInfo> = {}): MatchInfo => ({
  matchId: 'm1', state: 'READY', role: 'player', port: 25565, ranked: true, mode: '1v1', map: 'canyon', region: 'eu', ...m,
})

// A controller on the app screen whose status poll answers what `status()` gives at that moment.
function setup(status: () => MatchmakingStatus, extra: Record<string, unknown> = {}) {
  const me = (): MeResponse => ({ player: steve, status: status() })
  const bridge = fakeBridge({
    api: (args: Record<string, unknown>) => (args.path === '/api/launcher/me' ? me() : null),
    install: { forge: '47.4.0' },
    play: null,
    stop_game: null,
    ...extra,
  })
  const c = createController(0)
  c.s.screen = 'app'
  c.s.player = steve
  return { c, bridge }
}

afterEach(() => {
  delete window.__VDH__
  vi.useRealTimers()
})

describe('poll', () => {
  it('drops answers of polls sent before a leave, and starts nothing for them', async () => {
    const { c, bridge } = setup(() => ({}), { api: held() })
    c.s.status = { match: match({ state: 'RUNNING' }) }
    c.s.crash = { at: 1, matchId: 'm1' }
    const stale = c.poll()
    const leave = c.leaveMatch()
    const [staleCall, leaveCall] = bridge.pending('api')
    expect(leaveCall!.args.path).toBe('/api/launcher/match/m1/leave')
    leaveCall!.resolve(null)
    await leave
    expect(c.minSeq).toBe(2)
    // the answer of the poll sent before the leave still holds the match
    staleCall!.resolve({ player: steve, status: { match: match({ state: 'RUNNING', host: 'mc.test' }) } })
    await stale
    expect(c.s.crash).toBeNull()
    expect(c.s.run).toBeNull()
    expect(bridge.commands()).not.toContain('install')
  })

  it('calls play once per run, with the match server and the game options', async () => {
    let m = match()
    const { c, bridge } = setup(() => ({ match: m }))
    await c.poll()
    // the applied answer also sends the Discord activity
    expect(bridge.commands()).toEqual(['api', 'install', 'set_presence'])
    expect(bridge.calls[1]!.args).toEqual({ quick: true })
    m = match({ host: 'mc.test', port: 25577 })
    await c.poll()
    await c.poll()
    const plays = bridge.calls.filter((x) => x.cmd === 'play')
    expect(plays.map((x) => x.args)).toEqual([{ host: 'mc.test', port: 25577, ranked: true, opts: { ram: 6, width: 1920, height: 1080, fullscreen: false } }])
    expect(c.s.run).toMatchObject({ matchId: 'm1', launched: true })
  })

  it('does not start a match game while a solo game holds the slot, and starts it after', async () => {
    const { c, bridge } = setup(() => ({ match: match({ host: 'mc.test' }) }))
    c.s.solo = true
    await c.poll()
    expect(bridge.commands()).not.toContain('play')
    c.s.solo = false
    await c.poll()
    expect(bridge.commands()).toContain('play')
  })

  it('the first answer after entering finds the player away from a running match', async () => {
    const { c, bridge } = setup(() => ({ match: match({ state: 'RUNNING', host: 'mc.test' }) }))
    c.firstPoll = true
    await c.poll()
    expect(c.s.crash).toMatchObject({ matchId: 'm1', left: true })
    expect(bridge.commands()).not.toContain('play')
    await c.poll()
    expect(c.s.crash).not.toBeNull()
  })

  it.each([
    ['a player: the crash dialog', 'player', { crash: true, leave: false }],
    ['a spectator: leaves the watched match', 'spectator', { crash: false, leave: true }],
  ])('a failed start for %s', async (_n, role, want) => {
    const { c, bridge } = setup(() => ({ match: match({ host: 'mc.test', role }) }), { play: fails('java missing') })
    await c.poll()
    await flushPromises()
    expect(c.s.toast).toBe('Couldn’t start Minecraft: java missing')
    expect(c.s.crash !== null).toBe(want.crash)
    expect(bridge.calls.some((x) => x.cmd === 'api' && String(x.args.path).endsWith('/leave'))).toBe(want.leave)
  })

  it('a run replaced meanwhile still gets its own files time', async () => {
    const { c, bridge } = setup(() => ({ match: match() }), { install: held() })
    await c.poll()
    const first = c.s.run!
    c.s.status = {}
    c.newRun(match({ matchId: 'm2' }))
    bridge.pending('install')[0]!.resolve({ forge: 'x' })
    await flushPromises()
    expect(first.filesAt).toBeTypeOf('number')
    expect(c.s.run!.matchId).toBe('m2')
    expect(c.s.run!.filesAt).toBeUndefined()
  })

  it('stores a new result once and shows it; a known one never again', async () => {
    const result = { matchId: 42, winner: true, ranked: true, mode: '1v1', map: 'canyon' }
    const { c } = setup(() => ({ lastResult: result }))
    c.s.tab = 'settings'
    await c.poll()
    expect(c.s.post).toEqual(result)
    expect(c.s.tab).toBe('play')
    expect(localStorage.getItem('vdh.seenResult')).toBe('"42"')
    c.s.post = null
    await c.poll()
    expect(c.s.post).toBeNull()
    localStorage.removeItem('vdh.seenResult')
  })

  it.each([
    ['Session expired. Sign in again.', { expired: true, down: false }],
    ['HTTP 502', { expired: false, down: true }],
  ])('a failed poll with %j', async (text, want) => {
    const { c, bridge } = setup(() => ({}), { api: fails(text) })
    await c.poll()
    expect({ expired: c.s.expired, down: c.s.down }).toEqual(want)
    await c.poll()
    expect(bridge.commands().length).toBe(want.expired ? 1 : 2)
  })
})

describe('vote', () => {
  const offer = { id: 'o1', phase: 'vote', expiresAt: '', queue: 'ranked_1v1', region: 'eu' }
  it('shows the choice at once and puts the previous one back when refused', async () => {
    const { c } = setup(() => ({}), { api: fails('vote_closed') })
    c.s.myVote = { id: 'o1', v: { map: 'canyon' } }
    const pending = c.vote(offer, { fog: true })
    expect(c.s.myVote).toEqual({ id: 'o1', v: { map: 'canyon', fog: true } })
    await pending
    expect(c.s.myVote).toEqual({ id: 'o1', v: { map: 'canyon' } })
    expect(c.s.toast).toBe('vote_closed')
  })

  it('a vote of an earlier offer does not carry over', async () => {
    const { c } = setup(() => ({}))
    c.s.myVote = { id: 'o0', v: { map: 'canyon', fog: false } }
    await c.vote(offer, { map: 'marsh' })
    expect(c.s.myVote).toEqual({ id: 'o1', v: { map: 'marsh' } })
  })
})

describe('playSolo', () => {
  it('starts nothing while a match is under way, so that its game cannot lose the slot', async () => {
    const { c, bridge } = setup(() => ({}), { boot: { version: '0.1.27', required: false, update: null, website: '' } })
    c.s.status = { match: match() }
    await c.playSolo(true)
    expect(bridge.commands()).not.toContain('play')
    expect(c.s.solo).toBe(false)
    expect(c.s.toast).toBe('Finish your game or leave the queue first.')
  })

  it('starts the tutorial with its options and keeps solo until the game ends', async () => {
    const { c, bridge } = setup(() => ({}), { boot: { version: '0.1.27', required: false, update: null, website: '' } })
    await c.playSolo(true)
    expect(bridge.calls.find((x) => x.cmd === 'play')!.args).toEqual({ opts: { ram: 6, width: 1920, height: 1080, fullscreen: false, tutorial: true } })
    expect(c.s.solo).toBe(true)
    await c.playSolo()
    expect(bridge.calls.filter((x) => x.cmd === 'play')).toHaveLength(1)
  })

  it('a pending update refuses with its message', async () => {
    const { c, bridge } = setup(() => ({}), { boot: { version: '0.1.27', required: false, update: '0.1.28', website: '' } })
    await c.playSolo()
    expect(bridge.commands()).not.toContain('play')
    expect(c.s.toast).toBe('Restart the launcher to install the update first.')
  })
})

describe('the game starting and ending', () => {
  // A controller listening to the back end's events, its poll and spectating stubbed.
  function listening() {
    const bridge = fakeBridge({})
    const c = createController(0)
    c.poll = vi.fn(async () => {})
    c.stopWatching = vi.fn(async () => {})
    c.listenAll()
    return { c, bridge }
  }
  const flush = () => flushPromises()

  it('game-started marks the game and hides the window when asked', () => {
    const { c, bridge } = listening()
    c.set({ run: { matchId: 1, at: 0 }, closeOnLaunch: true })
    bridge.emit('game-started', null)
    expect(c.s.gameRunning).toBe(true)
    expect(c.s.run?.gameAt).toBeTypeOf('number')
    expect(bridge.commands()).toContain('plugin:window|hide')
  })

  it('game-started keeps the window when hiding is off', () => {
    const { c, bridge } = listening()
    c.set({ closeOnLaunch: false })
    bridge.emit('game-started', null)
    expect(bridge.commands()).not.toContain('plugin:window|hide')
  })

  it('game-exit after a solo game clears solo only', async () => {
    const { c, bridge } = listening()
    const run = { matchId: 1, at: 0 }
    c.set({ solo: true, gameRunning: true, run })
    bridge.emit('game-exit', 0)
    await flush()
    expect([c.s.solo, c.s.gameRunning]).toEqual([false, false])
    expect(c.s.run).toEqual(run)
    expect(c.poll).not.toHaveBeenCalled()
    expect(bridge.commands()).toEqual(expect.arrayContaining(['plugin:window|show', 'plugin:window|set_focus']))
  })

  const match = (o: Partial<MatchInfo>): MatchInfo => ({ matchId: 'm1', state: 'RUNNING', role: 'player', port: 25565, mode: '1v1', map: 'canyon', region: 'eu', ...o })

  it.each([
    ['a running match leaves a crash', match({}), true, false],
    ['a ready match leaves a crash', match({ state: 'READY' }), true, false],
    ['a finished match leaves none', match({ state: 'FINISHED' }), false, false],
    ['a watched match is left', match({ role: 'spectator' }), false, true],
  ])('game-exit: %s', async (_name, m, crash, watched) => {
    const { c, bridge } = listening()
    c.set({ status: { match: m }, run: { matchId: 'm1', at: 0 }, gameRunning: true })
    bridge.emit('game-exit', null)
    await flush()
    expect(c.s.crash?.matchId ?? null).toBe(crash ? 'm1' : null)
    expect(c.stopWatching).toHaveBeenCalledTimes(watched ? 1 : 0)
    expect(c.s.run).toBeNull()
    expect(c.poll).toHaveBeenCalledTimes(1)
  })
})
