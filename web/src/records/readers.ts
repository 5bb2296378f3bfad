// Readers of the service's records, and the values the page takes when a field is absent
// (missing, null or not of the expected kind).
import { t } from '../locale'
import { RANDOM_MAP, mapPlaceholder } from './constants'
import type {
  BootInfo,
  FactionStat,
  Id,
  LauncherVersion,
  LeaderboardRow,
  LiveMatch,
  LivePlayer,
  Lobby,
  LobbyMember,
  LobbySummary,
  MapCandidate,
  MapInfo,
  MatchInfo,
  MatchOffer,
  MatchPlayer,
  MatchResult,
  MatchmakingStatus,
  MeResponse,
  ModEntry,
  NewsItem,
  P2pGame,
  P2pLookup,
  Player,
  Profile,
  Punishment,
  QueueEntry,
  QueueInfo,
  Region,
  ResultPlayer,
  ServiceStats,
} from './types'

export function isRecord(v: unknown): v is Record<string, unknown> {
  return v !== null && typeof v === 'object' && !Array.isArray(v)
}

export function num(v: unknown, fallback = 0): number {
  return typeof v === 'number' && Number.isFinite(v) ? v : fallback
}

// Milliseconds since the epoch, NaN when the text is absent or unreadable.
export function parseTime(v: unknown): number {
  return typeof v === 'string' ? Date.parse(v) : NaN
}

// Every answer of the service passes one of the readers below before it reaches the state: a
// field of the wrong kind counts as absent, a list entry that is not a record is dropped, and
// a list keeps only as many entries as a screen shows, so that a hostile length costs nothing.

/** A reader: the value of the expected kind, or undefined for absent. */
export type Read<T> = (v: unknown) => T | undefined

export const MAX_ROWS = 100

export const text: Read<string> = (v) => (typeof v === 'string' ? v : undefined)
export const count: Read<number> = (v) => (typeof v === 'number' && Number.isFinite(v) ? v : undefined)
export const flag: Read<boolean> = (v) => (typeof v === 'boolean' ? v : undefined)
export const ident: Read<Id> = (v) => (typeof v === 'string' || count(v) !== undefined ? (v as Id) : undefined)
// Required texts and numbers: absent reads as the empty text and 0.
const T = (v: unknown): string => text(v) ?? ''
const N = (v: unknown): number => count(v) ?? 0

type Fields<R> = { [K in keyof R]-?: Read<NonNullable<R[K]>> }

// Only the named fields are kept, each read by its reader; a field it refuses is left out.
export function record<R extends object>(fields: Fields<R>): Read<R> {
  return (v) => {
    if (!isRecord(v)) return undefined
    const out: Record<string, unknown> = {}
    for (const k in fields) {
      const x = (fields[k] as Read<unknown>)(v[k])
      if (x !== undefined) out[k] = x
    }
    return out as R
  }
}

// A list of what `read` accepts, at most `max` entries; undefined when v is not a list.
export function listOf<E>(read: Read<E>, max = MAX_ROWS): Read<E[]> {
  return (v) => {
    if (!Array.isArray(v)) return undefined
    const out: E[] = []
    for (let i = 0; i < v.length && out.length < max; i++) {
      const x = read(v[i])
      if (x !== undefined) out.push(x)
    }
    return out
  }
}

export const readPlayer = record<Player>({
  uuid: T, name: T, rank: text, points: count, wins: count, losses: count, optOut: flag, rankedUnlocked: flag,
})

const readCandidate = record<MapCandidate>({ folder: T, name: text, image: text })

const offerFields = record<MatchOffer>({
  id: ident, now: text, phase: T, expiresAt: T, voteEndsAt: text, players: count, acceptedCount: count,
  accepted: flag, queue: T, mode: text, region: T,
  // the page shows the first three
  candidates: listOf(readCandidate, 3),
  mapVotes: () => undefined,
  fogVotes: record({ on: count, off: count }),
  myVote: record({ map: text, fog: flag }),
  voted: count, total: count,
})

// Of the map votes only the shown candidates' counts are kept, however many the service sends.
export function readOffer(v: unknown): MatchOffer | undefined {
  const o = offerFields(v)
  const votes = o && (v as Record<string, unknown>).mapVotes
  if (isRecord(votes)) {
    o!.mapVotes = Object.fromEntries(
      (o!.candidates ?? []).map((c) => [c.folder, Object.hasOwn(votes, c.folder) ? N(votes[c.folder]) : 0]),
    )
  }
  return o
}

export const readMatch = record<MatchInfo>({
  matchId: ident, state: T, role: T, connected: flag, host: text, port: count, ranked: flag, mode: T, map: T,
  region: T, instance: text, startedAt: text, rejoinDeadline: text,
  players: listOf(record<MatchPlayer>({ name: T, team: ident })),
})

export const readResult = record<MatchResult>({
  matchId: ident, winner: flag, ranked: flag, mode: T, map: T, durationSeconds: count, delta: count, points: count,
  players: listOf(record<ResultPlayer>({ name: T, isBot: flag, team: ident, faction: text, delta: count })),
  voided: flag, faction: text, finishedAt: text,
})

const lobbyRef = record<{ id: Id }>({ id: ident })

const statusFields = record<MatchmakingStatus>({
  queue: record<QueueEntry>({ queue: T, region: T, since: T }),
  offer: readOffer,
  match: readMatch,
  // the lobby is known by its id alone
  lobby: (v) => { const r = lobbyRef(v); return r?.id === undefined ? undefined : r },
  lastResult: readResult,
  punishment: record<Punishment>({ type: T, expiresAt: text, reason: text }),
})

const readMe = record<MeResponse>({ player: readPlayer, status: statusFields })

export function readStatus(v: unknown): MatchmakingStatus {
  return statusFields(v) ?? {}
}

export function statusOf(me: unknown): MatchmakingStatus {
  return readMe(me)?.status ?? {}
}

export function playerOf(me: unknown): Player | undefined {
  return readMe(me)?.player
}

export const readLobby = record<Lobby>({
  id: ident, code: T, hostUuid: T, size: N, capacity: count, mode: T, map: text, region: T, public: flag,
  fogOfWar: flag, lockAlliances: flag, coCommanders: flag, soldiersPerTeam: count, startAt: text, now: text,
  members: listOf(record<LobbyMember>({ uuid: T, name: T, team: N, ready: flag })),
})

export const readLobbyList = listOf(
  record<LobbySummary>({
    id: ident, host: T, map: text, mode: T, fogOfWar: flag, players: N, capacity: count, size: N, public: flag,
    region: text,
  }),
)

export const readLiveList = listOf(
  record<LiveMatch>({
    matchId: ident, map: T, mode: T, ranked: flag, region: T,
    players: listOf(record<LivePlayer>({ name: T, team: ident, points: count })),
    spectators: count, maxSpectators: count, startedAt: text,
  }),
)

export const readMaps = listOf(record<MapInfo>({ folder: T, name: text, image: text, modes: listOf(text, 16) }))

// A handful of regions: each one is probed for its latency.
export const readRegions = listOf(record<Region>({ code: T, name: text, pingHost: T, players: count }), 16)

export const readQueues = listOf(record<QueueInfo>({ id: T, name: T, waiting: N }))

export const readStats = record<ServiceStats>({ online: N, inQueue: N })

export const readProfile = record<Profile>({
  factions: listOf(record<FactionStat>({ faction: T, games: N, wins: N })),
  history: listOf(readResult),
  currentStreak: count,
})

export const readBoard = listOf(
  record<LeaderboardRow>({ position: N, uuid: T, name: T, mainFaction: text, points: N, wins: N, losses: N }),
)

export const readP2pLookup = record<P2pLookup>({ type: T, code: text })

export const readVersion = record<LauncherVersion>({
  minecraft: text, forge: text, mods: listOf(record<ModEntry>({ file: T, sha256: T }), 1000),
  minLauncherVersion: text, rankedEnabled: flag,
})

// mods, shader packs, resource packs
export function readPacks(v: unknown): [number, number, number] | null {
  return Array.isArray(v) && v.length === 3 && v.every((n) => count(n) !== undefined) ? (v as [number, number, number]) : null
}

export function playerPoints(p: Player | null | undefined): number {
  return num(p?.points)
}

export function offerPlayers(o: MatchOffer): number {
  return num(o.players, 2)
}

export function offerAccepted(o: MatchOffer): number {
  return num(o.acceptedCount, o.accepted ? 1 : 0)
}

export function offerVoted(o: MatchOffer): number {
  return num(o.voted)
}

export function offerTotal(o: MatchOffer): number {
  return num(o.total, offerPlayers(o))
}

export function resultDuration(r: MatchResult): number {
  return num(r.durationSeconds)
}

export function resultDelta(r: MatchResult): number {
  return num(r.delta)
}

const readNews = listOf(record<NewsItem>({ version: T, date: text, changelog: text, url: T }), 20)

// null means no news; undefined, an answer that is not a list (the old rows stay).
export function newsList(answer: unknown): NewsItem[] | undefined {
  return answer === null ? [] : readNews(answer)
}

const readGames = listOf(record<P2pGame>({ hostName: T, players: N }))

export function p2pGames(answer: unknown): P2pGame[] {
  return (isRecord(answer) && readGames(answer.games)) || []
}

// Ranked matches cannot be watched; a match without a maximum has room for everyone.
export function liveWatchable(m: LiveMatch): boolean {
  if (m.ranked) return false
  const max = m.maxSpectators
  return max === null || max === undefined || num(m.spectators) < max
}

export function liveFull(m: LiveMatch): boolean {
  return !m.ranked && !liveWatchable(m)
}

export function blocksQueue(p: Punishment | null | undefined): boolean {
  return p?.type === 'ban' || p?.type === 'queue_ban'
}

// "queue_ban" reads "QUEUE BAN".
export function punishmentTitle(p: Punishment): string {
  return String(p.type ?? '').replace('_', ' ').toUpperCase()
}

export function punishmentReason(p: Punishment): string {
  return p.reason ?? t('banner.noReason')
}

export function forgeVersion(v: LauncherVersion | null | undefined): string {
  return typeof v?.forge === 'string' ? v.forge : '47.4.0'
}

export function isAbsoluteAddress(address: string): boolean {
  return /^https?:/i.test(address)
}

// Map names, region names and pictures, over what the page has loaded.

export function mapName(maps: readonly MapInfo[], folder: string | null | undefined): string {
  if (folder === RANDOM_MAP) return t('common.randomMap')
  return maps.find((m) => m.folder === folder)?.name ?? folder ?? ''
}

export function regionLabel(regions: readonly Region[], code: string | null | undefined): string {
  if (code === null || code === undefined) return ''
  return regions.find((r) => r.code === code)?.name ?? code.toUpperCase()
}

// The page's policy admits pictures only over https: an http: address would show an empty box.
export function shownPicture(address: string): string {
  return /^http:/i.test(address) ? mapPlaceholder : address
}

// The picture of a map: the service's base followed by the map's image path.
export function art(maps: readonly MapInfo[], info: BootInfo | null | undefined, folder: string | null | undefined): string {
  const image = maps.find((m) => m.folder === folder)?.image
  if (!image) return mapPlaceholder
  // Without a boot answer the base counts as empty.
  return shownPicture((info?.website ?? '') + image)
}

// A vote candidate's picture: an absolute address as it is, a path on the service, else its map's picture.
export function candidateArt(maps: readonly MapInfo[], info: BootInfo | null | undefined, c: MapCandidate): string {
  const image = c.image
  if (!image) return art(maps, info, c.folder)
  return shownPicture(isAbsoluteAddress(image) ? image : (info?.website ?? '') + image)
}
