import { describe, expect, it } from 'vitest'
import { requests } from './requests'
import type { ApiRequest } from './requests'

// The back end's allow-list for `api`.
function allowed(r: ApiRequest): boolean {
  if (r.method === 'GET' && (r.path === '/api/p2p/list' || /^\/api\/p2p\/[A-Za-z0-9]{8}$/.test(r.path))) return true
  return r.path.length >= 14 && r.path.startsWith('/api/launcher/') && !r.path.includes('..') && !/%2e/i.test(r.path)
}

const all: [string, ApiRequest, ApiRequest][] = [
  ['me', requests.me(), { method: 'GET', path: '/api/launcher/me' }],
  ['version', requests.version(), { method: 'GET', path: '/api/launcher/version' }],
  ['stats', requests.stats(), { method: 'GET', path: '/api/launcher/stats' }],
  ['queues', requests.queues(), { method: 'GET', path: '/api/launcher/queues' }],
  ['live', requests.live(), { method: 'GET', path: '/api/launcher/live' }],
  ['lobbies', requests.lobbies(), { method: 'GET', path: '/api/launcher/lobbies' }],
  ['p2p list', requests.p2pList(), { method: 'GET', path: '/api/p2p/list' }],
  ['maps', requests.maps(), { method: 'GET', path: '/api/launcher/maps' }],
  ['news', requests.news(), { method: 'GET', path: '/api/launcher/news' }],
  ['regions', requests.regions(), { method: 'GET', path: '/api/launcher/regions' }],
  ['profile', requests.profile('0f3c-11'), { method: 'GET', path: '/api/launcher/profile/0f3c-11' }],
  ['leaderboard', requests.leaderboard(), { method: 'GET', path: '/api/launcher/leaderboard?limit=100' }],
  ['lobby', requests.lobby(42), { method: 'GET', path: '/api/launcher/lobbies/42' }],
  ['p2p lookup', requests.p2pLookup('AB12CD34'), { method: 'GET', path: '/api/p2p/AB12CD34' }],
  ['join queue', requests.joinQueue('eu', 'ranked_1v1'), { method: 'POST', path: '/api/launcher/queue', body: { region: 'eu', queue: 'ranked_1v1' } }],
  ['leave queue', requests.leaveQueue(), { method: 'DELETE', path: '/api/launcher/queue' }],
  ['accept', requests.acceptOffer('o1'), { method: 'POST', path: '/api/launcher/offer/o1/accept' }],
  ['decline', requests.declineOffer('o1'), { method: 'POST', path: '/api/launcher/offer/o1/decline' }],
  ['vote map', requests.vote('o1', { map: 'canyon' }), { method: 'POST', path: '/api/launcher/offer/o1/vote', body: { map: 'canyon' } }],
  ['vote fog', requests.vote(7, { fog: false }), { method: 'POST', path: '/api/launcher/offer/7/vote', body: { fog: false } }],
  ['leave match', requests.leaveMatch(9), { method: 'POST', path: '/api/launcher/match/9/leave' }],
  ['watch', requests.watchLive('m9'), { method: 'POST', path: '/api/launcher/live/m9/watch' }],
  ['create lobby', requests.createLobby('na'), { method: 'POST', path: '/api/launcher/lobbies', body: { region: 'na' } }],
  ['join by id', requests.joinLobby({ id: 5 }), { method: 'POST', path: '/api/launcher/lobbies/join', body: { id: 5 } }],
  ['join by code', requests.joinLobby({ code: 'K3J9QZ' }), { method: 'POST', path: '/api/launcher/lobbies/join', body: { code: 'K3J9QZ' } }],
  ['settings', requests.lobbySettings(5, { map: null, fogOfWar: true }), { method: 'POST', path: '/api/launcher/lobbies/5/settings', body: { map: null, fogOfWar: true } }],
  ['kick', requests.kick(5, 'u2'), { method: 'POST', path: '/api/launcher/lobbies/5/kick', body: { uuid: 'u2' } }],
  ['host', requests.makeHost(5, 'u2'), { method: 'POST', path: '/api/launcher/lobbies/5/host', body: { uuid: 'u2' } }],
  ['ready', requests.ready(5, false), { method: 'POST', path: '/api/launcher/lobbies/5/ready', body: { ready: false } }],
  ['start', requests.startLobby(5), { method: 'POST', path: '/api/launcher/lobbies/5/start' }],
  ['cancel', requests.cancelLobbyStart(5), { method: 'POST', path: '/api/launcher/lobbies/5/cancel' }],
  ['leave lobby', requests.leaveLobby(5), { method: 'POST', path: '/api/launcher/lobbies/5/leave' }],
  ['ladder', requests.ladder(true), { method: 'POST', path: '/api/launcher/settings', body: { optOut: true } }],
]

describe('requests', () => {
  it.each(all)('%s', (_name, got, expected) => {
    expect(got).toEqual(expected)
    expect(allowed(got)).toBe(true)
  })

  it.each([
    ['a code with a slash', requests.p2pLookup('../me/x'), '/api/p2p/..%2Fme%2Fx'],
    ['an id with a query', requests.lobby('1?x=2'), '/api/launcher/lobbies/1%3Fx%3D2'],
  ])('%s stays one path segment', (_name, got, path) => {
    expect(got.path).toBe(path)
  })
})
