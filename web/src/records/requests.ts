// Every service request of the page: method, path and body for the `api` command.
import type { Id, MapFolder, ModeText } from './types'

export type HttpMethod = 'GET' | 'POST' | 'DELETE'

export interface ApiRequest {
  method: HttpMethod
  path: string
  body?: unknown
}

// Identifiers and codes become one path segment, so a stray "/" or "?" cannot change the path.
function seg(value: Id): string {
  return encodeURIComponent(String(value))
}

const get = (path: string): ApiRequest => ({ method: 'GET', path })
const post = (path: string, body?: unknown): ApiRequest => (body === undefined ? { method: 'POST', path } : { method: 'POST', path, body })
const del = (path: string): ApiRequest => ({ method: 'DELETE', path })

const L = '/api/launcher'

export interface LobbySettingsChange {
  public?: boolean
  fogOfWar?: boolean
  lockAlliances?: boolean
  coCommanders?: boolean
  mode?: ModeText
  map?: MapFolder | null
}

export type VoteBody = { map: MapFolder } | { fog: boolean }
/** The player's vote so far, both parts together. */
export interface VoteChoice {
  map?: MapFolder
  fog?: boolean
}
export type JoinLobbyBody = { id: Id } | { code: string }

export const requests = {
  me: () => get(`${L}/me`),
  version: () => get(`${L}/version`),
  stats: () => get(`${L}/stats`),
  queues: () => get(`${L}/queues`),
  live: () => get(`${L}/live`),
  lobbies: () => get(`${L}/lobbies`),
  p2pList: () => get('/api/p2p/list'),
  maps: () => get(`${L}/maps`),
  news: () => get(`${L}/news`),
  regions: () => get(`${L}/regions`),
  profile: (uuid: string) => get(`${L}/profile/${seg(uuid)}`),
  leaderboard: () => get(`${L}/leaderboard?limit=100`),
  lobby: (lobbyId: Id) => get(`${L}/lobbies/${seg(lobbyId)}`),
  p2pLookup: (code: string) => get(`/api/p2p/${seg(code)}`),
  joinQueue: (region: string, queue: string) => post(`${L}/queue`, { region, queue }),
  leaveQueue: () => del(`${L}/queue`),
  acceptOffer: (offerId: Id) => post(`${L}/offer/${seg(offerId)}/accept`),
  declineOffer: (offerId: Id) => post(`${L}/offer/${seg(offerId)}/decline`),
  vote: (offerId: Id, body: VoteBody) => post(`${L}/offer/${seg(offerId)}/vote`, body),
  leaveMatch: (matchId: Id) => post(`${L}/match/${seg(matchId)}/leave`),
  watchLive: (matchId: Id) => post(`${L}/live/${seg(matchId)}/watch`),
  createLobby: (region: string) => post(`${L}/lobbies`, { region }),
  joinLobby: (body: JoinLobbyBody) => post(`${L}/lobbies/join`, body),
  lobbySettings: (lobbyId: Id, change: LobbySettingsChange) => post(`${L}/lobbies/${seg(lobbyId)}/settings`, change),
  kick: (lobbyId: Id, uuid: string) => post(`${L}/lobbies/${seg(lobbyId)}/kick`, { uuid }),
  makeHost: (lobbyId: Id, uuid: string) => post(`${L}/lobbies/${seg(lobbyId)}/host`, { uuid }),
  ready: (lobbyId: Id, ready: boolean) => post(`${L}/lobbies/${seg(lobbyId)}/ready`, { ready }),
  startLobby: (lobbyId: Id) => post(`${L}/lobbies/${seg(lobbyId)}/start`),
  cancelLobbyStart: (lobbyId: Id) => post(`${L}/lobbies/${seg(lobbyId)}/cancel`),
  leaveLobby: (lobbyId: Id) => post(`${L}/lobbies/${seg(lobbyId)}/leave`),
  ladder: (optOut: boolean) => post(`${L}/settings`, { optOut }),
} satisfies Record<string, (...args: never[]) => ApiRequest>

// The exact error texts the page compares against.
export const SESSION_EXPIRED = 'Session expired. Sign in again.'
export const P2P_NOT_FOUND = 'not_found'
