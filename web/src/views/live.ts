// The live tab: one card per running match, and the bar of the player's own match.
import { MAX_HEADS, avatarUrl, clock, cssUrl, modeLabel } from './helpers'
import { lookupText } from '../locale'
import { parseTime } from '../records'
import type { LiveMatch } from '../records'

export interface LiveController {
  mapName(folder: string | null | undefined): string
  art(folder: string | null | undefined): string
  needsUpdate(): boolean
  watchLive(match: LiveMatch): unknown
}

export interface LiveHead {
  name: string
  head: string
}

export interface LiveCard {
  key: string
  artBg: string
  mapTitle: string
  meta: string
  time: string
  sideA: LiveHead[]
  sideB: LiveHead[]
  watching: string
  // 'ranked': no spectators; 'full': a disabled FULL button; 'watch': the WATCH button
  footer: 'ranked' | 'full' | 'watch'
  noSpectators: string
  noSpectatorsHint: string
  fullText: string
  fullHint: string
  watchText: string
  watchDisabled: boolean
  watchOpacity: string
  onWatch: () => void
}

function heads(players: NonNullable<LiveMatch['players']>): LiveHead[] {
  return players.slice(0, MAX_HEADS).map((p) => ({ name: p.name, head: avatarUrl(p.name, 20) }))
}

export function liveCard(c: LiveController, match: LiveMatch, now: number): LiveCard {
  const players = match.players ?? []
  const first = players[0]
  const sideA = first ? players.filter((p) => p.team === first.team) : []
  const sideB = first ? players.filter((p) => p.team !== first.team) : []
  const points = players.map((p) => p.points).filter((n): n is number => typeof n === 'number')
  const elo = points.length ? lookupText('live.avg', { n: Math.round(points.reduce((a, b) => a + b, 0) / points.length) }) : '—'
  const kind = `${lookupText(match.ranked ? 'mode.ranked' : 'mode.casual')} ${modeLabel(match.mode)}`
  const started = parseTime(match.startedAt)
  const hasMax = match.maxSpectators != null
  const full = hasMax && (match.spectators ?? 0) >= (match.maxSpectators as number)
  const locked = c.needsUpdate()
  return {
    key: String(match.matchId),
    artBg: cssUrl(c.art(match.map)),
    mapTitle: c.mapName(match.map).toUpperCase(),
    meta: [kind, (match.region ?? '').toUpperCase(), elo].join(' · '),
    time: Number.isNaN(started) ? '0:00' : clock(now - started),
    sideA: heads(sideA),
    sideB: heads(sideB),
    watching: lookupText('live.watching', { n: match.spectators ?? 0 }) + (hasMax ? ` / ${match.maxSpectators}` : ''),
    footer: match.ranked ? 'ranked' : full ? 'full' : 'watch',
    noSpectators: lookupText('live.noSpectators'),
    noSpectatorsHint: lookupText('live.noSpectatorsHint'),
    fullText: lookupText('common.full'),
    fullHint: lookupText('live.fullHint'),
    watchText: lookupText('live.watch'),
    watchDisabled: locked,
    watchOpacity: locked ? '.45' : '1',
    onWatch: () => void c.watchLive(match),
  }
}

export interface OwnMatch {
  mode?: string
  map?: string
  instance?: string | null
  startedAt?: string | null
}

export function liveView(
  c: LiveController & { openTab(tab: string): unknown },
  live: LiveMatch[],
  m: OwnMatch | null,
  ingame: boolean,
  now: number,
) {
  const started = parseTime(m?.startedAt)
  return {
    liveCount: lookupText('live.count', {
      n: live.length,
      watching: live.reduce((sum, x) => sum + (x.spectators ?? 0), 0),
    }),
    myMatch: !!m,
    myMatchMap: m ? `${c.mapName(m.map).toUpperCase()} · ${(m.instance ?? '').toUpperCase()}` : '',
    myMatchTime: ingame && !Number.isNaN(started) ? clock(now - started) : lookupText('live.starting'),
    onFocusGame: () => void c.openTab('play'),
    live: live.map((x) => liveCard(c, x, now)),
  }
}
