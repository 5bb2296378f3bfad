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
    [undefined, []],
    ['text', []],
    [[{ version: '1' }], [{ version: '1' }]],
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
