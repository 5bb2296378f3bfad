import { describe, expect, it, vi } from 'vitest'
import { lobbyListKeys, lobbyRoomKeys } from './lobbies'
import type { LobbiesController, LobbiesInput } from './lobbies'
import type { Lobby, LobbyMember, MapInfo } from '../records'

const ME = 'me'
const maps: MapInfo[] = [
  { folder: 'dunes', name: 'Dunes', modes: ['2v2'] },
  { folder: 'keep', name: 'Keep', modes: ['2v2', 'ffa_4'] },
  { folder: 'isle', name: 'Isle', modes: ['1v1'] },
]

function controller(over: Partial<LobbiesController> = {}): LobbiesController {
  return {
    skew: 0,
    mapName: (f) => (f === 'random' ? 'Random map' : maps.find((m) => m.folder === f)?.name ?? f ?? ''),
    regionLabel: (code) => (code === 'eu' ? 'Europe' : (code ?? '').toUpperCase()),
    art: (f) => `https://svc.example/maps/${f}.png`,
    needsUpdate: () => false,
    set: vi.fn(),
    setJoinCode: vi.fn(),
    submitJoinCode: vi.fn(),
    joinListed: vi.fn(),
    joinP2pRow: vi.fn(),
    createOfficial: vi.fn(),
    createP2p: vi.fn(),
    copyLobbyCode: vi.fn(),
    leaveLobby: vi.fn(),
    kickMember: vi.fn(),
    makeHost: vi.fn(),
    setReady: vi.fn(),
    startLobby: vi.fn(),
    cancelLobbyStart: vi.fn(),
    lobbySettings: vi.fn(),
    lobbySize: vi.fn(),
    pickCard: vi.fn(),
    useMap: vi.fn(),
    ...over,
  }
}

const lobbiesView = (c: LobbiesController, d: LobbiesInput) => ({ ...lobbyListKeys(c, d), room: lobbyRoomKeys(c, d) })

function member(uuid: string, team: number, ready = true): LobbyMember {
  return { uuid, name: uuid.toUpperCase(), team, ready }
}

function lobby(over: Partial<Lobby> = {}): Lobby {
  return {
    id: 9, code: 'QW12ER', hostUuid: ME, size: 4, mode: '2v2', map: 'dunes', region: 'eu', public: false,
    fogOfWar: false, lockAlliances: false, coCommanders: false,
    members: [member(ME, 0), member('ann', 1)],
    ...over,
  }
}

function input(over: Partial<LobbiesInput> = {}): LobbiesInput {
  return {
    now: Date.parse('2030-01-01T00:00:00Z'), me: ME, lobby: null, lobbyList: [], p2pList: [], joinLobbyCode: '',
    lobbyCopied: false, createPick: false, picker: false, pick: null, pickMode: null, region: 'eu',
    pings: { eu: 31 }, maps, ...over,
  }
}

describe('join code box', () => {
  it.each([
    { code: 'ABC12', disabled: true },
    { code: 'ABC123', disabled: false },
    { code: 'ABC1234', disabled: true },
    { code: 'ABCD1234', disabled: false },
  ])('a code of $code.length characters: disabled $disabled', ({ code, disabled }) => {
    expect(lobbiesView(controller(), input({ joinLobbyCode: code })).joinCodeDisabled).toBe(disabled)
  })

  it('is disabled while an update is needed', () => {
    const v = lobbiesView(controller({ needsUpdate: () => true }), input({ joinLobbyCode: 'ABC123' }))
    expect([v.joinCodeDisabled, v.joinCodeOpacity, v.createDisabled]).toEqual([true, '.45', true])
  })
})

describe('lobby list rows', () => {
  const listed = {
    id: 4, host: 'Zed', map: 'keep', mode: 'ffa_4', fogOfWar: true, players: 3, size: 4, public: true, region: 'eu',
  }
  it('shows a listed lobby', () => {
    const [row] = lobbiesView(controller(), input({ lobbyList: [listed] })).lobbyRows
    expect(row).toMatchObject({
      host: 'Zed', locked: false, map: 'KEEP', mode: 'FFA 4 · FOG', players: '3 / 4', fill: '75%', region: 'EU',
      ping: '31 MS', pingColor: '#55ff55', badge: 'OFFICIAL SERVER', join: 'JOIN →', disabled: false,
    })
  })

  it.each([
    { what: 'full by capacity', over: { players: 6, capacity: 6 }, join: 'FULL →', disabled: true, players: '6 / 6' },
    { what: 'no map yet, private', over: { map: null, public: false }, join: 'JOIN →', disabled: false, players: '3 / 4' },
  ])('$what', ({ over, join, disabled, players }) => {
    const [row] = lobbiesView(controller(), input({ lobbyList: [{ ...listed, ...over }] })).lobbyRows
    expect({ join: row.join, disabled: row.disabled, players: row.players }).toEqual({ join, disabled, players })
  })

  it('lists peer-to-peer games after the lobbies', () => {
    const rows = lobbiesView(controller(), input({ lobbyList: [listed], p2pList: [{ hostName: 'Pia', players: 2 }] })).lobbyRows
    expect(rows.map((r) => r.badge)).toEqual(['OFFICIAL SERVER', 'COMMUNITY P2P'])
    expect(rows[1]).toMatchObject({ host: 'Pia', locked: true, map: '—', mode: '—', players: '2', fill: '0%', region: '—' })
  })

  it('adds the region line of the header', () => {
    const v = lobbiesView(controller(), input({ region: '', pings: {} }))
    expect(v.lobbiesRegionLine.endsWith(' — · — MS.')).toBe(true)
  })
})

describe('lobby room', () => {
  it.each([
    {
      what: 'host, all set',
      over: {}, me: ME,
      start: ['START', 'EVERYONE IS READY', false],
    },
    { what: 'member, all set', over: {}, me: 'ann', start: ['WAITING FOR HOST', 'HOST CAN START', true] },
    { what: 'host, players missing', over: { members: [member(ME, 0)] }, me: ME, start: ['START', 'NEED 1 MORE', true] },
    {
      what: 'host, one not ready',
      over: { members: [member(ME, 0), member('ann', 1, false)] }, me: ME,
      start: ['START', '1 NOT READY', true],
    },
    { what: 'host, no map', over: { map: null }, me: ME, start: ['START', 'PICK A MAP', true] },
    {
      what: 'host, countdown running',
      over: { startAt: '2030-01-01T00:00:04.200Z' }, me: ME,
      start: ['START', 'EVERYONE IS READY', true],
    },
  ])('start button: $what', ({ over, me, start }) => {
    const room = lobbiesView(controller(), input({ me, lobby: lobby(over) })).room!
    expect([room.startText, room.startSub, room.startDisabled]).toEqual(start)
  })

  it('counts down on the service clock', () => {
    const c = controller({ skew: 60_000 })
    const room = lobbiesView(c, input({ now: Date.parse('2029-12-31T23:59:00Z'), lobby: lobby({ startAt: '2030-01-01T00:00:04.200Z' }) })).room!
    expect(room.countdownText).toBe('Starting in 5…')
    const late = lobbiesView(c, input({ now: Date.parse('2029-12-31T23:59:05Z'), lobby: lobby({ startAt: '2030-01-01T00:00:04.200Z' }) })).room!
    expect(late.countdownText).toBe('Starting…')
  })

  it('tags members and fills empty seats with bot and waiting rows', () => {
    const members = [member(ME, 0), member('a', 1), member('b', 0), member('c', 1), member('d', 0), member('s', -1)]
    const room = lobbiesView(controller(), input({ lobby: lobby({ capacity: 8, members }) })).room!
    const rows = room.memberRows
    expect(rows.map((r) => (r.empty ? r.text : r.tag))).toEqual([
      'YOU', '', '', '', 'JOINS A SEAT', 'SPECTATOR', 'Waiting for a player…', 'Waiting for a player…',
    ])
    const few = lobbiesView(controller(), input({ lobby: lobby({ size: 8, mode: '4v4', members: [member(ME, 0)] }) })).room!
    expect(few.memberRows.map((r) => (r.empty ? r.text : '')).filter(Boolean)).toEqual([
      ...Array(2).fill('A bot plays this seat if nobody joins'),
      ...Array(5).fill('Waiting for a player…'),
    ])
  })

  it('seat cells turn green once every seat is taken', () => {
    const some = lobbiesView(controller(), input({ lobby: lobby({ members: [member(ME, 0)] }) })).room!
    expect(some.seatCells).toEqual(['#f19a0f', '#24232c', '#24232c', '#24232c'])
    const full = lobbiesView(controller(), input({ lobby: lobby({ members: ['1', '2', '3', ME].map((u, i) => member(u, i % 2)) }) })).room!
    expect([full.seatCells, full.seatCountColor]).toEqual([['#55ff55', '#55ff55', '#55ff55', '#55ff55'], '#55ff55'])
  })

  it('gives the host the member tools and locks the settings for the others', () => {
    const asHost = lobbiesView(controller(), input({ lobby: lobby() })).room!
    expect(asHost.memberRows.map((r) => (r.empty ? 'empty' : r.tools))).toEqual([false, true, 'empty', 'empty'])
    const asMember = lobbiesView(controller(), input({ me: 'ann', lobby: lobby() })).room!
    expect(asMember.memberRows.some((r) => !r.empty && r.tools)).toBe(false)
    expect(asMember.sizes.every((s) => s.disabled)).toBe(true)
    expect(asMember.rules.map((r) => r.opacity)).toEqual(['.5', '.5', '.5'])
    expect(asMember.hostOnly).toBe('ONLY THE HOST CAN CHANGE THESE')
  })
})

describe('map picker', () => {
  it('puts the random choice first and marks the pick', () => {
    const room = lobbiesView(controller(), input({ lobby: lobby(), picker: true, pick: 'keep' })).room!
    expect(room.pickerCards.map((c) => [c.key, c.modes])).toEqual([
      ['random', 'ANY MAP THAT FITS'],
      ['dunes', '2V2'],
      ['keep', '2V2 · FFA 4'],
    ])
    expect(room.pickerCards[2].shadow).toContain('#f19a0f')
    expect(room.pickerCount).toBe('2 MAPS FOR 2V2')
    expect(room.showPickBar).toBe(true)
    expect([room.pickSummary, room.useMapDisabled]).toEqual(['KEEP · PICK A MODE', true])
  })

  it('shows only to the host', () => {
    expect(lobbiesView(controller(), input({ me: 'ann', lobby: lobby(), picker: true })).room!.showPicker).toBe(false)
  })
})
