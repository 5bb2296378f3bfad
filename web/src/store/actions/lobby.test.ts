import { afterEach, describe, expect, it, vi } from 'vitest'
import { createController } from '../controller'
import type { AppController } from '../controller'
import type { Lobby, MapInfo } from '../../records'
import { fakeBridge, fails } from '../../testing/fakeBridge'

const maps: MapInfo[] = [
  { folder: 'dunes', name: 'Ash Dunes', modes: ['2v2'] },
  { folder: 'keep', name: 'Keep', modes: ['2v2', 'ffa_4', '3v3'] },
]

const flush = () => new Promise<void>((r) => setTimeout(r, 0))

function lobby(over: Partial<Lobby> = {}): Lobby {
  return {
    id: 'L1', code: 'QW12ER', hostUuid: 'me', size: 4, mode: '2v2', map: 'dunes', region: 'eu', public: true,
    fogOfWar: false, lockAlliances: false, coCommanders: false,
    members: [{ uuid: 'me', name: 'Steve', team: 0, ready: true }, { uuid: 'ann', name: 'Ann', team: 1, ready: true }],
    ...over,
  }
}

let c: AppController
afterEach(() => {
  delete window.__VDH__
  vi.useRealTimers()
})

// A controller in a lobby; the service's lobby answers are echoed back unchanged.
function inLobby(over: Partial<Lobby> = {}, answers: Record<string, unknown> = {}) {
  const bridge = fakeBridge({ api: () => null, ...answers })
  c = createController()
  c.checkUpdates = vi.fn(async () => {})
  c.poll = vi.fn(async () => {})
  c.playSolo = vi.fn(async () => {})
  c.set({ screen: 'app', maps, player: { uuid: 'me', name: 'Steve' } as never, lobby: lobby(over), status: { lobby: { id: 'L1' } } })
  const apiCalls = () => bridge.calls.filter((x) => x.cmd === 'api').map((x) => x.args)
  return { bridge, apiCalls }
}

describe('host size changes', () => {
  it.each([
    { what: 'a map that fits only 2v2, to 3v3', over: {}, n: 6, body: { mode: '3v3', map: null }, toast: 'Ash Dunes doesn’t support 6 players. Pick a new map.' },
    { what: 'a map that fits the new size', over: { map: 'keep' }, n: 6, body: { mode: '3v3' }, toast: null },
    { what: 'the random map', over: { map: 'random' }, n: 6, body: { mode: '3v3' }, toast: null },
    { what: 'no map yet', over: { map: null }, n: 2, body: { mode: '1v1', map: null }, toast: null },
  ])('$what', async ({ over, n, body, toast }) => {
    const { apiCalls } = inLobby(over)
    await c.lobbySize(n)
    expect(apiCalls()).toEqual([{ method: 'POST', path: '/api/launcher/lobbies/L1/settings', body }])
    expect(c.s.toast).toBe(toast)
  })

  it('soldiers allow only 1v1', async () => {
    const { apiCalls } = inLobby({ soldiersPerTeam: 2 })
    await c.lobbySize(4)
    expect([apiCalls(), c.s.toast]).toEqual([[], 'Soldiers only work in 1v1. Turn them off first.'])
    await c.lobbySize(2)
    expect(apiCalls()).toHaveLength(1)
  })
})

describe('map picker', () => {
  it('one fitting mode chooses at once', async () => {
    const { apiCalls } = inLobby({ map: null })
    c.set({ picker: true })
    c.pickCard('dunes')
    await flush()
    expect(apiCalls()).toEqual([{ method: 'POST', path: '/api/launcher/lobbies/L1/settings', body: { map: 'dunes', mode: '2v2' } }])
    expect(c.s.picker).toBe(false)
  })

  it('several fitting modes need a chip and USE MAP', async () => {
    const { apiCalls } = inLobby({ map: null })
    c.set({ picker: true, pickMode: '3v3' })
    c.pickCard('keep')
    expect([c.s.pick, c.s.pickMode, c.s.picker]).toEqual(['keep', null, true])
    c.set({ pickMode: 'ffa_4' })
    c.useMap()
    await flush()
    expect(apiCalls()).toEqual([{ method: 'POST', path: '/api/launcher/lobbies/L1/settings', body: { map: 'keep', mode: 'ffa_4' } }])
  })
})

describe('lobby record and poll', () => {
  it('stores the record an action answers and takes the service clock from it', async () => {
    const at = Date.now() + 90_000
    inLobby({}, { api: () => lobby({ fogOfWar: true, now: new Date(at).toISOString() }) })
    await c.lobbySettings({ fogOfWar: true })
    expect(c.s.lobby?.fogOfWar).toBe(true)
    expect(Math.abs(c.skew - 90_000)).toBeLessThan(1000)
  })

  it.each([
    { what: 'without a countdown the room closes', startAt: null, lobbyAfter: null, toast: null },
    { what: 'during a countdown the room stays', startAt: '2030-01-01T00:00:00Z', lobbyAfter: 'L1', toast: 'HTTP 500' },
  ])('a failing poll: $what', async ({ startAt, lobbyAfter, toast }) => {
    inLobby({ startAt }, { api: fails('HTTP 500') })
    await c.pollLobby()
    expect([c.s.lobby?.id ?? null, c.s.toast]).toEqual([lobbyAfter, toast])
  })

  it.each([
    ['kick', (c: AppController) => c.kickMember('ann'), '/kick', { uuid: 'ann' }],
    ['make host', (c: AppController) => c.makeHost('ann'), '/host', { uuid: 'ann' }],
    ['ready', (c: AppController) => c.setReady(false), '/ready', { ready: false }],
    ['start', (c: AppController) => c.startLobby(), '/start', undefined],
    ['cancel the countdown', (c: AppController) => c.cancelLobbyStart(), '/cancel', undefined],
  ] as const)('%s goes to the room it is about', async (_what, action, tail, body) => {
    const { apiCalls } = inLobby({ id: 'L/1' })
    await action(c)
    const sent = { method: 'POST', path: `/api/launcher/lobbies/L%2F1${tail}`, ...(body ? { body } : {}) }
    expect(apiCalls()).toEqual([sent])
  })

  it('the start is dropped when an update is needed', async () => {
    const { apiCalls } = inLobby()
    c.needsUpdate = () => true
    await c.startLobby()
    expect(apiCalls()).toEqual([])
  })
})

describe('joining and leaving', () => {
  it.each([
    { what: 'unknown code', p2p: fails('not_found'), toast: 'No game with that code.', play: null, join: null },
    { what: 'other failure', p2p: fails('HTTP 502'), toast: 'HTTP 502', play: null, join: null },
    { what: 'a lobby on the service', p2p: { type: 'network', code: 'ZX98CV' }, toast: null, play: null, join: { code: 'ZX98CV' } },
    { what: 'a peer-to-peer game', p2p: { type: 'p2p', code: 'PEER1234' }, toast: null, play: 'PEER1234', join: null },
  ])('8-character code: $what', async ({ p2p, toast, play, join }) => {
    const { apiCalls } = inLobby({}, {
      api: (args: Record<string, unknown>) => {
        if (String(args.path).startsWith('/api/p2p/')) {
          if (p2p instanceof Object && 'text' in p2p) throw (p2p as { text: string }).text
          return p2p
        }
        return lobby()
      },
    })
    c.set({ lobby: null, status: {}, joinLobbyCode: 'ABCD1234' })
    await c.submitJoinCode()
    expect(c.s.toast).toBe(toast)
    expect((c.playSolo as ReturnType<typeof vi.fn>).mock.calls).toEqual(play ? [[false, play]] : [])
    const posts = apiCalls().filter((a) => a.method === 'POST')
    expect(posts).toEqual(join ? [{ method: 'POST', path: '/api/launcher/lobbies/join', body: join }] : [])
    if (join) expect([c.s.tab, c.s.joinLobbyCode, c.s.lobby?.id]).toEqual(['lobbies', '', 'L1'])
  })

  it('a 6-character code joins the lobby with it, leaving the queue first', async () => {
    const { apiCalls } = inLobby({}, { api: (a: Record<string, unknown>) => (a.method === 'POST' ? lobby() : null) })
    c.set({ lobby: null, status: { queue: { queue: 'ranked_1v1', region: 'eu', since: '' } }, joinLobbyCode: 'QW12ER' })
    await c.submitJoinCode()
    expect(apiCalls().map((a) => [a.method, a.path, a.body])).toEqual([
      ['DELETE', '/api/launcher/queue', undefined],
      ['POST', '/api/launcher/lobbies/join', { code: 'QW12ER' }],
    ])
  })

  it('leaving closes the room even when the request fails', async () => {
    inLobby({}, { api: fails('HTTP 500') })
    await c.leaveLobby()
    expect([c.s.lobby, c.s.toast]).toEqual([null, 'HTTP 500'])
  })

  it.each([
    { what: 'as the host, with others present', host: 'me', toast: 'You left. Ann is the new host.' },
    { what: 'as a member', host: 'ann', toast: null },
  ])('leaving $what', async ({ host, toast }) => {
    inLobby({ hostUuid: host })
    await c.leaveLobby()
    expect([c.s.lobby, c.s.toast]).toEqual([null, toast])
  })

  it('the code box keeps letters and digits', () => {
    inLobby()
    c.setJoinCode('ab-12 cd9xyz')
    expect(c.s.joinLobbyCode).toBe('AB12CD9X')
  })

  it('COPY confirms for 1.5 s even when the clipboard refuses', async () => {
    vi.useFakeTimers()
    inLobby()
    Object.defineProperty(navigator, 'clipboard', { configurable: true, value: { writeText: () => Promise.reject(new Error('denied')) } })
    c.copyLobbyCode()
    expect(c.s.lobbyCopied).toBe(true)
    vi.advanceTimersByTime(1499)
    expect(c.s.lobbyCopied).toBe(true)
    vi.advanceTimersByTime(1)
    expect(c.s.lobbyCopied).toBe(false)
  })
})
