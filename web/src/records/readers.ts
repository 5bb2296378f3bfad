// Readers of the service's records: each gives the value the page uses when a field is
// absent (missing or null) or not of the expected kind.
import { t } from '../locale'
import { RANDOM_MAP, mapPlaceholder } from './constants'
import type {
  BootInfo,
  LauncherVersion,
  LiveMatch,
  MapCandidate,
  MapInfo,
  MatchOffer,
  MatchResult,
  MatchmakingStatus,
  MeResponse,
  NewsItem,
  P2pGame,
  Player,
  Punishment,
  Region,
} from './types'

export function isRecord(v: unknown): v is Record<string, unknown> {
  return v !== null && typeof v === 'object' && !Array.isArray(v)
}

export function asList<T>(v: unknown): T[] {
  return Array.isArray(v) ? (v as T[]) : []
}

export function num(v: unknown, fallback = 0): number {
  return typeof v === 'number' && Number.isFinite(v) ? v : fallback
}

// Milliseconds since the epoch, NaN when the text is absent or unreadable.
export function parseTime(v: unknown): number {
  return typeof v === 'string' ? Date.parse(v) : NaN
}

export function statusOf(me: MeResponse | null | undefined): MatchmakingStatus {
  const s = me?.status
  return isRecord(s) ? (s as MatchmakingStatus) : {}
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

export function newsList(answer: unknown): NewsItem[] {
  return asList<NewsItem>(answer)
}

export function p2pGames(answer: unknown): P2pGame[] {
  return isRecord(answer) ? asList<P2pGame>(answer.games) : []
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
