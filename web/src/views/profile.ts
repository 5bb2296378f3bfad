// The profile tab: the player's totals, the record by faction and the match history.
import { avatarUrl, clock, factionHead, modeLabel, signedText, timeAgo } from './helpers'
import { factionPictures } from '../records'
import { lookupText } from '../locale'
import type { MatchResult, Profile } from '../records'

export interface ProfileController {
  mapName(folder: string | null | undefined): string
  set(changes: Record<string, unknown>): void
}

export interface PlayerTotals {
  wins?: number | null
  losses?: number | null
}

export const FACTIONS = ['villagers', 'monsters', 'piglins'] as const

export function winPct(wins: number, losses: number): string {
  const games = wins + losses
  return `${games > 0 ? Math.round((wins / games) * 100) : 0}%`
}

export function streakText(streak: number | null | undefined): string {
  if (!streak) return '—'
  return streak > 0 ? `W${streak}` : `L${Math.abs(streak)}`
}

export function factionRows(profile: Profile | null) {
  return FACTIONS.map((faction) => {
    const entry = (profile?.factions ?? []).find((f) => (f.faction ?? '').toUpperCase() === faction.toUpperCase())
    const games = entry?.games ?? 0
    const wins = entry?.wins ?? 0
    const pct = games > 0 ? Math.round((wins / games) * 100) : 0
    return {
      key: faction,
      picture: factionPictures[faction],
      name: lookupText(`faction.${faction}`),
      pct: `${pct}%`,
      width: `${pct}%`,
      line: `${wins}W · ${games - wins}L · ${lookupText('profile.games', { n: games })}`,
    }
  })
}

export function historyRow(c: ProfileController, entry: MatchResult, name: string, now: number) {
  const result = entry.voided ? 'void' : entry.winner ? 'win' : 'loss'
  const color = { void: '#8a8fb3', win: '#55ff55', loss: '#ff6a4d' }[result]
  const delta = entry.delta ?? 0
  return {
    key: String(entry.matchId),
    result: lookupText(`profile.${result}`),
    resultColor: color,
    mapHead: factionHead(entry.faction, name),
    map: c.mapName(entry.map),
    mode: `${lookupText(entry.ranked ? 'mode.ranked' : 'mode.casual')} ${modeLabel(entry.mode)}`,
    length: clock((entry.durationSeconds ?? 0) * 1000),
    rp: entry.ranked ? signedText(delta) : '—',
    rpColor: !entry.ranked ? '#8a8fb3' : delta > 0 ? '#55ff55' : '#ff6a4d',
    when: entry.finishedAt ? timeAgo(entry.finishedAt, now) : '',
    onClick: () => c.set({ tab: 'play', post: entry }),
  }
}

export function profileView(c: ProfileController, player: PlayerTotals, profile: Profile | null, name: string, now: number) {
  const wins = player.wins ?? 0
  const losses = player.losses ?? 0
  return {
    profileName: name,
    profileHead: avatarUrl(name, 88),
    profWins: String(wins),
    profLosses: String(losses),
    profPct: winPct(wins, losses),
    profStreak: streakText(profile?.currentStreak),
    fac: factionRows(profile),
    history: (profile?.history ?? []).map((entry) => historyRow(c, entry, name, now)),
  }
}
