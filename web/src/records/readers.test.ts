import { describe, expect, it } from 'vitest'
import {
  art,
  blocksQueue,
  candidateArt,
  forgeVersion,
  liveWatchable,
  mapName,
  newsList,
  offerAccepted,
  offerPlayers,
  offerTotal,
  offerVoted,
  p2pGames,
  playModeById,
  playModeByQueue,
  punishmentReason,
  punishmentTitle,
  regionLabel,
  statusOf,
  mapPlaceholder,
  MAX_ROWS,
  readBoard,
  readLiveList,
  readLobby,
  readLobbyList,
  readMaps,
  readOffer,
  readP2pLookup,
  readPacks,
  readPlayer,
  readProfile,
  readQueues,
  readRegions,
  readVersion,
} from './index'
import type { BootInfo, LiveMatch, MapInfo, MatchOffer, MeResponse, Region } from './index'

const offer = (o: Partial<MatchOffer>): MatchOffer => ({ id: 1, phase: 'accept', expiresAt: '', queue: 'ranked_1v1', region: 'eu', ...o })

describe('offer counts', () => {
  it.each([
    ['nothing given', {}, 2, 0, 2, 0],
    ['accepted without a count', { accepted: true }, 2, 1, 2, 0],
    ['null counts are absent', { players: null, acceptedCount: null, accepted: true, total: null, voted: null }, 2, 1, 2, 0],
    ['the count wins over the flag', { accepted: true, acceptedCount: 3, players: 4 }, 4, 3, 4, 0],
    ['total falls back to players', { players: 6, voted: 2 }, 6, 0, 6, 2],
    ['explicit total', { players: 6, total: 5 }, 6, 0, 5, 0],
  ])('%s', (_name, fields, players, accepted, total, voted) => {
    const o = offer(fields)
    expect([offerPlayers(o), offerAccepted(o), offerTotal(o), offerVoted(o)]).toEqual([players, accepted, total, voted])
  })
})

describe('odd answers', () => {
  it.each([
    ['no status', { player: { uuid: 'u', name: 'n' } }, {}],
    ['null status', { player: { uuid: 'u', name: 'n' }, status: null }, {}],
    ['a status that is not an object', { player: { uuid: 'u', name: 'n' }, status: 'x' }, {}],
    ['a real status', { player: { uuid: 'u', name: 'n' }, status: { queue: { queue: 'q', region: 'eu', since: '' } } }, { queue: { queue: 'q', region: 'eu', since: '' } }],
  ])('status: %s', (_name, me, expected) => {
    expect(statusOf(me as unknown as MeResponse)).toEqual(expected)
  })

  it.each([
    [null, []],
    // not a list: the old rows stay
    [undefined, undefined],
    ['text', undefined],
    [[{ version: '1' }], [{ version: '1', url: '' }]],
  ])('news %j', (answer, expected) => {
    expect(newsList(answer)).toEqual(expected)
  })

  it.each([
    [{}, []],
    [null, []],
    [{ games: null }, []],
    [{ games: [{ hostName: 'a', players: 2 }] }, [{ hostName: 'a', players: 2 }]],
  ])('p2p list %j', (answer, expected) => {
    expect(p2pGames(answer)).toEqual(expected)
  })

  it.each([
    [{ forge: '47.2.0' }, '47.2.0'],
    [{ forge: null }, '47.4.0'],
    [{ forge: 47 }, '47.4.0'],
    [null, '47.4.0'],
  ])('forge of %j', (ver, expected) => {
    expect(forgeVersion(ver as never)).toBe(expected)
  })
})

describe('live matches', () => {
  const live = (o: Partial<LiveMatch>): LiveMatch => ({ matchId: 1, map: 'm', mode: '1v1', region: 'eu', spectators: 0, ...o })
  it.each([
    ['no maximum', {}, true],
    ['no maximum, many watching', { spectators: 500, maxSpectators: null }, true],
    ['ranked', { ranked: true }, false],
    ['room left', { spectators: 3, maxSpectators: 4 }, true],
    ['full', { spectators: 4, maxSpectators: 4 }, false],
  ])('%s', (_name, fields, expected) => {
    expect(liveWatchable(live(fields))).toBe(expected)
  })
})

describe('punishments', () => {
  it.each([
    [{ type: 'ban' }, true, 'BAN', 'No reason given.'],
    [{ type: 'queue_ban', reason: 'Left early' }, true, 'QUEUE BAN', 'Left early'],
    [{ type: 'chat_mute_long', reason: null }, false, 'CHAT MUTE_LONG', 'No reason given.'],
  ])('%j', (p, blocks, title, reason) => {
    expect([blocksQueue(p), punishmentTitle(p), punishmentReason(p)]).toEqual([blocks, title, reason])
  })
  it('no punishment blocks nothing', () => {
    expect(blocksQueue(null)).toBe(false)
  })
})

describe('play modes', () => {
  it.each([
    ['ranked', 'ranked_1v1', 'ranked'],
    ['casual', 'unranked_2v2', 'casual'],
    ['unknown', 'other', 'casual'],
    [null, null, 'casual'],
  ])('%s / %s', (id, queue, expected) => {
    expect(playModeById(id).id).toBe(expected)
    expect(playModeByQueue(queue).id).toBe(expected)
  })
})

describe('map and region lookups', () => {
  const maps: MapInfo[] = [
    { folder: 'canyon', name: 'Red Canyon', image: '/img/canyon.png' },
    { folder: 'flats', name: 'Flatlands' },
  ]
  const regions: Region[] = [{ code: 'eu', name: 'Europe', pingHost: 'eu.example' }]
  const info: BootInfo = { version: '0.1.27', required: false, update: null, website: 'https://svc.example' }

  it.each([
    ['random', 'Random map'],
    ['canyon', 'Red Canyon'],
    ['unknown', 'unknown'],
    [null, ''],
  ])('mapName(%s)', (folder, expected) => {
    expect(mapName(maps, folder)).toBe(expected)
  })

  it.each([
    ['eu', 'Europe'],
    ['na', 'NA'],
    [null, ''],
    [undefined, ''],
  ])('regionLabel(%s)', (code, expected) => {
    expect(regionLabel(regions, code)).toBe(expected)
  })

  it.each([
    ['canyon', info, 'https://svc.example/img/canyon.png'],
    ['canyon', null, '/img/canyon.png'],
    ['flats', info, mapPlaceholder],
    ['unknown', info, mapPlaceholder],
  ])('art(%s)', (folder, boot, expected) => {
    expect(art(maps, boot, folder)).toBe(expected)
  })

  it.each([
    [{ folder: 'x', image: 'https://cdn.example/x.png' }, 'https://cdn.example/x.png'],
    [{ folder: 'x', image: 'HTTPS://cdn.example/x.png' }, 'HTTPS://cdn.example/x.png'],
    [{ folder: 'x', image: '/maps/x.png' }, 'https://svc.example/maps/x.png'],
    [{ folder: 'canyon', image: null }, 'https://svc.example/img/canyon.png'],
    [{ folder: 'unknown' }, mapPlaceholder],
  ])('candidate %j', (c, expected) => {
    expect(candidateArt(maps, info, c)).toBe(expected)
  })

  it('the placeholder is an SVG data address', () => {
    const svg = decodeURIComponent(mapPlaceholder.replace('data:image/svg+xml,', ''))
    expect(svg).toContain('viewBox="0 0 160 96"')
    expect(svg).toContain('fill="#1c1b22"')
    expect(svg.match(/<path /g)).toHaveLength(5)
    expect(svg).toContain('font-family="Silkscreen, monospace"')
  })
})

// One wrong-typed field or stray entry at a time: the reader keeps the record, the field
// counts as absent (required texts and numbers read as '' and 0) and stray entries go.
describe('readers keep only what is of its kind', () => {
  const player = { uuid: 'u1', name: 'Ann', rank: 'Gold', points: 1200, wins: 3, losses: 1, optOut: false, rankedUnlocked: true }

  it.each([
    ['a good player', player, player],
    ['name and rank as numbers', { ...player, name: 7, rank: 5 }, { ...player, name: '', rank: undefined }],
    ['points as text, flags as text', { ...player, points: '1200', optOut: 'no', rankedUnlocked: 1 }, { ...player, points: undefined, optOut: undefined, rankedUnlocked: undefined }],
    ['points that are not finite', { ...player, points: Infinity }, { ...player, points: undefined }],
    ['not a record', 'Ann', undefined],
    ['a list', [player], undefined],
  ])('player: %s', (_name, answer, expected) => {
    const read = readPlayer(answer)
    expect(read).toEqual(expected && Object.fromEntries(Object.entries(expected).filter(([, v]) => v !== undefined)))
  })

  it.each([
    ['queue with a numeric region', { queue: { queue: 'ranked_1v1', region: 5, since: '' } }, { queue: { queue: 'ranked_1v1', region: '', since: '' } }],
    ['offer candidates as a string', { offer: { id: 'o1', candidates: 'canyon' } }, { offer: { id: 'o1', phase: '', expiresAt: '', queue: '', region: '' } }],
    ['offer candidates holding null', { offer: { id: 'o1', candidates: [null, { folder: 'canyon' }, 3] } }, { offer: { id: 'o1', phase: '', expiresAt: '', queue: '', region: '', candidates: [{ folder: 'canyon' }] } }],
    ['match players as a string', { match: { matchId: 'm1', players: 'Ann' } }, { match: { matchId: 'm1', state: '', role: '', mode: '', map: '', region: '' } }],
    ['match id that is an object', { match: { matchId: {}, state: 'RUNNING' } }, { match: { state: 'RUNNING', role: '', mode: '', map: '', region: '' } }],
    ['result players as a string', { lastResult: { matchId: 'r1', players: 'x' } }, { lastResult: { matchId: 'r1', mode: '', map: '' } }],
    ['result player name and team of the wrong kind', { lastResult: { matchId: 'r1', players: [{ name: 5, team: true, isBot: 'no' }] } }, { lastResult: { matchId: 'r1', mode: '', map: '', players: [{ name: '' }] } }],
    ['a lobby without an id', { lobby: { id: null } }, {}],
    ['a lobby with a numeric id', { lobby: { id: 7 } }, { lobby: { id: 7 } }],
    ['a punishment type as a number', { punishment: { type: 3, reason: ['x'] } }, { punishment: { type: '' } }],
    ['members that are not records', { queue: 'q', offer: 1, match: [], lastResult: 'r' }, {}],
  ])('status: %s', (_name, status, expected) => {
    expect(statusOf({ player, status })).toEqual(expected)
  })

  it('keeps only the shown candidates of the map votes, whatever keys the votes hold', () => {
    const votes: Record<string, unknown> = { canyon: 2, marsh: 'x', constructor: 4 }
    for (let i = 0; i < 5000; i++) votes[`m${i}`] = i
    const o = readOffer({ id: 'o1', candidates: [{ folder: 'canyon' }, { folder: 'marsh' }, { folder: 'constructor' }, { folder: 'peaks' }], mapVotes: votes })
    expect(o?.candidates?.map((c) => c.folder)).toEqual(['canyon', 'marsh', 'constructor'])
    expect(o?.mapVotes).toEqual({ canyon: 2, marsh: 0, constructor: 4 })
  })

  it('offer: fog and own votes of the wrong kind are absent', () => {
    expect(readOffer({ id: 2, fogVotes: { on: '1', off: 2 }, myVote: { map: 4, fog: 'on' } })).toMatchObject({ fogVotes: { off: 2 }, myVote: {} })
  })

  it.each([
    ['a region code as a number', { members: [] , region: 5 }, { region: '' }],
    ['members as a string', { members: 'Ann' }, { members: undefined }],
    ['members holding null', { members: [null, { uuid: 'u1', name: 'Ann', team: 0, ready: true }] }, { members: [{ uuid: 'u1', name: 'Ann', team: 0, ready: true }] }],
    ['a member with a text team', { members: [{ uuid: 'u1', name: 'Ann', team: 'red' }] }, { members: [{ uuid: 'u1', name: 'Ann', team: 0 }] }],
    ['capacity as text', { capacity: '8', size: 4 }, { capacity: undefined, size: 4 }],
  ])('lobby: %s', (_name, fields, expected) => {
    const read = readLobby({ id: 'L1', code: 'QW12ER', hostUuid: 'u1', size: 4, mode: '2v2', ...fields })
    for (const [k, v] of Object.entries(expected)) expect((read as unknown as Record<string, unknown>)[k]).toEqual(v)
  })

  it('a lobby answer that is not a record reads as none', () => {
    expect([readLobby(null), readLobby('x'), readLobby([])]).toEqual([undefined, undefined, undefined])
  })

  it.each([
    ['news', (v: unknown) => newsList(v), [null, { version: 5, changelog: 5, url: 'https://a' }, { version: '1.0', changelog: [null] }], [{ version: '', url: 'https://a' }, { version: '1.0', url: '' }]],
    ['maps', readMaps, [null, { folder: 'canyon', name: 3, modes: ['1v1', null, 2] }], [{ folder: 'canyon', modes: ['1v1'] }]],
    ['regions', readRegions, [{ code: 5, name: 'Europe', pingHost: 'eu', players: '3' }], [{ code: '', name: 'Europe', pingHost: 'eu' }]],
    ['queues', readQueues, [{ id: 'ranked_1v1', name: null, waiting: '3' }, 'x'], [{ id: 'ranked_1v1', name: '', waiting: 0 }]],
    ['lobby list', readLobbyList, [null, { id: 'L1', host: 'Ann', mode: '2v2', players: 1, size: 4, region: 5 }], [{ id: 'L1', host: 'Ann', mode: '2v2', players: 1, size: 4 }]],
    ['live', readLiveList, [{ matchId: 'm1', map: 'canyon', mode: '1v1', region: 'eu', players: [null, { name: 4, team: 1 }], spectators: '2' }], [{ matchId: 'm1', map: 'canyon', mode: '1v1', region: 'eu', players: [{ name: '', team: 1 }] }]],
    ['leaderboard', readBoard, [null, { position: 1, uuid: 'u1', name: 7, mainFaction: 2, points: 10, wins: 1, losses: 0 }], [{ position: 1, uuid: 'u1', name: '', points: 10, wins: 1, losses: 0 }]],
  ] as const)('list of %s', (_name, read, answer, expected) => {
    expect((read as (v: unknown) => unknown)(answer)).toEqual(expected)
  })

  it.each([
    ['news', (v: unknown) => newsList(v)],
    ['maps', readMaps],
    ['regions', readRegions],
    ['lobby list', readLobbyList],
    ['leaderboard', readBoard],
  ] as const)('%s: an answer that is not a list is none, so the old rows stay', (_name, read) => {
    for (const answer of [undefined, 'x', 5, { length: 3 }]) expect(read(answer)).toBeUndefined()
  })

  it.each([
    ['lobby list', readLobbyList, { id: 1, host: 'h', mode: '2v2', players: 1, size: 4 }, MAX_ROWS],
    ['leaderboard', readBoard, { position: 1, uuid: 'u', name: 'n', points: 1, wins: 1, losses: 1 }, MAX_ROWS],
    ['live', readLiveList, { matchId: 1, map: 'm', mode: '1v1', region: 'eu' }, MAX_ROWS],
    ['news', (v: unknown) => newsList(v), { version: '1', url: '' }, 20],
    ['regions', readRegions, { code: 'eu', pingHost: 'eu' }, 16],
  ] as const)('%s of 100,000 entries keeps what a screen shows', (_name, read, entry, max) => {
    const long = Array.from({ length: 100_000 }, () => entry)
    expect((read as (v: unknown) => unknown[])(long)).toHaveLength(max)
  })

  it('profile: null history rows and wrong-typed factions are dropped or absent', () => {
    expect(readProfile({ history: [null, { matchId: 'h1', delta: '3' }], factions: [{ faction: 5, games: 2, wins: 'x' }], currentStreak: '2' })).toEqual({
      history: [{ matchId: 'h1', mode: '', map: '' }],
      factions: [{ faction: '', games: 2, wins: 0 }],
    })
  })

  it.each([
    [{ type: 'network', code: 'QW12ER' }, { type: 'network', code: 'QW12ER' }],
    [{ type: 5, code: 12345678 }, { type: '' }],
    ['network', undefined],
  ])('p2p lookup %j', (answer, expected) => {
    expect(readP2pLookup(answer)).toEqual(expected)
  })

  it.each([
    [{ forge: 47, rankedEnabled: 'yes', mods: [null, { file: 'a.jar', sha256: 5 }] }, { mods: [{ file: 'a.jar', sha256: '' }] }],
    [{ mods: 'all' }, {}],
  ])('version record %j', (answer, expected) => {
    expect(readVersion(answer)).toEqual(expected)
  })

  it.each([
    [[3, 1, 2], [3, 1, 2]],
    [[3, '1', 2], null],
    [[3, 1], null],
    ['3,1,2', null],
  ])('pack counts %j', (answer, expected) => {
    expect(readPacks(answer)).toEqual(expected)
  })
})
