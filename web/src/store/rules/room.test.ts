import { describe, expect, it } from 'vitest'
import { cleanCode, lobbyCapacity, modePlayers, roomValues } from './room'
import type { Lobby, LobbyMember, MapInfo } from '../../records'

const ME = 'me-uuid'
const maps: MapInfo[] = [
  { folder: 'dunes', name: 'Dunes', modes: ['2v2'] },
  { folder: 'keep', name: 'Keep', modes: ['1v1', '2v2', 'ffa_4'] },
  { folder: 'vale', name: 'Vale', modes: ['4v4', '3v3'] },
]

function members(seated: number, opts: { spectators?: number; ready?: boolean; meFirst?: boolean } = {}): LobbyMember[] {
  const list: LobbyMember[] = []
  for (let i = 0; i < seated; i++) {
    const uuid = i === 0 && opts.meFirst !== false ? ME : `p${i}`
    list.push({ uuid, name: `P${i}`, team: i % 2, ready: opts.ready ?? true })
  }
  for (let i = 0; i < (opts.spectators ?? 0); i++) list.push({ uuid: `s${i}`, name: `S${i}`, team: -1, ready: true })
  return list
}

function lobby(over: Partial<Lobby>): Lobby {
  return {
    id: 7,
    code: 'ABC123',
    hostUuid: ME,
    size: 4,
    mode: '2v2',
    map: 'dunes',
    region: 'eu',
    public: true,
    fogOfWar: false,
    lockAlliances: false,
    coCommanders: false,
    members: members(2),
    ...over,
  }
}

describe('room seats, bots and players needed', () => {
  it.each([
    { what: '4v4 without co-commanders, 6 seated', over: { size: 8, mode: '4v4', members: members(6) }, bots: 2, needed: 0, seats: 8 },
    { what: '4v4 without co-commanders, 3 seated', over: { size: 8, mode: '4v4', members: members(3) }, bots: 2, needed: 3, seats: 8 },
    { what: '1v1 with co-commanders, 1 seated', over: { size: 2, mode: '1v1', coCommanders: true, members: members(1) }, bots: 0, needed: 2, seats: 2 },
    { what: '1v1 with co-commanders, 3 seated', over: { size: 2, mode: '1v1', coCommanders: true, members: members(3) }, bots: 0, needed: 0, seats: 2 },
    { what: '1v1 without co-commanders, 1 seated', over: { size: 2, mode: '1v1', members: members(1) }, bots: 1, needed: 1, seats: 2 },
    { what: '2v2 seats from capacity, spectators not seated', over: { capacity: 6, members: members(2, { spectators: 3 }) }, bots: 2, needed: 0, seats: 6 },
    { what: '2v2 full: no bots', over: { members: members(5) }, bots: 0, needed: -3, seats: 4 },
  ])('$what', ({ over, bots, needed, seats }) => {
    const r = roomValues(lobby(over), ME, maps, 0, 0, 'Random map')
    expect({ bots: r.botSeats, needed: r.needed, seats: r.seats }).toEqual({ bots, needed, seats })
  })
})

describe('room checks and the start button', () => {
  const future = '2030-01-01T00:00:10Z'
  const at = Date.parse('2030-01-01T00:00:00Z')
  it.each([
    { what: 'host, everything met', over: {}, me: ME, allSet: true, canStart: true },
    { what: 'a member, everything met', over: {}, me: 'p1', allSet: true, canStart: false },
    { what: 'not enough players', over: { members: members(1) }, me: ME, allSet: false, canStart: false },
    { what: 'no map chosen', over: { map: null }, me: ME, allSet: false, canStart: false },
    { what: 'unknown map folder counts as none', over: { map: 'gone' }, me: ME, allSet: false, canStart: false },
    { what: 'random map counts as chosen', over: { map: 'random' }, me: ME, allSet: true, canStart: true },
    { what: 'a member not ready', over: { members: members(2, { ready: false }) }, me: ME, allSet: false, canStart: false },
    { what: 'a countdown runs', over: { startAt: future }, me: ME, allSet: true, canStart: false },
  ])('$what', ({ over, me, allSet, canStart }) => {
    const r = roomValues(lobby(over), me, maps, at, 0, 'Random map')
    expect({ allSet: r.allSet, canStart: r.canStart }).toEqual({ allSet, canStart })
  })

  it('the host does not count among the not-ready members', () => {
    const list = members(3, { ready: false })
    const r = roomValues(lobby({ members: list }), ME, maps, 0, 0, 'Random map')
    expect(r.notReady).toBe(2)
  })

  it('measures the countdown on the service clock', () => {
    // local clock five minutes behind the service
    const skew = 300_000
    const r = roomValues(lobby({ startAt: future }), ME, maps, at - skew + 2_500, skew, 'Random map')
    expect(r.timeToStart).toBe(7_500)
  })
})

describe('room maps', () => {
  it('lists the fitting maps and a random choice made of their modes', () => {
    const r = roomValues(lobby({ map: 'random' }), ME, maps, 0, 0, 'Random map')
    expect(r.fittingMaps.map((m) => m.folder)).toEqual(['dunes', 'keep'])
    expect(r.currentMap).toEqual({ folder: 'random', name: 'Random map', modes: ['2v2', '1v1', 'ffa_4'] })
    expect(r.sizeText).toBe('2V2')
  })
})

describe('modePlayers', () => {
  it.each([
    ['1v1', 2],
    ['2v2', 4],
    ['4v4', 8],
    ['3v3v3', 9],
    ['2v2v2v2', 8],
    ['ffa_6', 6],
    ['2v3', 0],
    ['ffa_12', 0],
    ['2v', 0],
    ['22v22', 0],
    [null, 0],
  ])('%s', (mode, players) => {
    expect(modePlayers(mode)).toBe(players)
  })

  it.each([
    [{ size: 4 }, 4],
    [{ size: 4, capacity: null }, 4],
    [{ size: 4, capacity: 6 }, 6],
  ])('lobbyCapacity(%j)', (lobby, n) => {
    expect(lobbyCapacity(lobby)).toBe(n)
  })
})

describe('join code box', () => {
  it.each([
    ['ab-12 cd', 'AB12CD'],
    ['a1b2c3d4e5', 'A1B2C3D4'],
    ['ü x_9', 'X9'],
  ])('%s is kept as %s', (typed, kept) => {
    expect(cleanCode(typed)).toBe(kept)
  })
})
