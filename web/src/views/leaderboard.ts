// The leaderboard tab: the ranked ladder with its faction filter, the player's own row and the veil.
import { avatarUrl, chipStyle, factionHead } from './helpers'
import { grouped, lookupText } from '../locale'
import type { LeaderboardRow, Profile } from '../records'
import { winPct } from './profile'

export interface BoardController {
  set(changes: Record<string, unknown>): void
}

const FILTERS = [
  { id: 'all', key: 'leaderboard.allFactions' },
  { id: 'villagers', key: 'faction.villagers' },
  { id: 'monsters', key: 'faction.monsters' },
  { id: 'piglins', key: 'faction.piglins' },
]

const PLACE_COLORS = ['#fbeb3c', '#cfd3e8', '#dd6003']

export interface BoardInput {
  board: LeaderboardRow[]
  lbFaction: string
  profile: Profile | null
  player: { uuid?: string; points?: number | null; wins?: number | null; losses?: number | null }
  rankedOn: boolean
}

export function leaderboardView(c: BoardController, d: BoardInput) {
  const rows = d.board.filter((r) => d.lbFaction === 'all' || (r.mainFaction ?? '').toLowerCase() === d.lbFaction)
  const mine = d.board.find((r) => r.uuid === d.player.uuid)
  return {
    lbTabs: FILTERS.map((f) => ({
      id: f.id,
      label: lookupText(f.key),
      ...chipStyle(f.id === d.lbFaction),
      onClick: () => c.set({ lbFaction: f.id }),
    })),
    lbRows: rows.map((r, i) => ({
      key: r.uuid,
      position: `#${r.position}`,
      positionColor: PLACE_COLORS[i] ?? '#8a8fb3',
      head: avatarUrl(r.name, 32),
      name: r.name,
      mainHead: factionHead(r.mainFaction, r.name),
      main: r.mainFaction ? r.mainFaction.toUpperCase() : '—',
      rating: grouped(r.points ?? 0),
      winLoss: `${r.wins ?? 0} / ${r.losses ?? 0}`,
      winPct: winPct(r.wins ?? 0, r.losses ?? 0),
      bg: i % 2 === 0 ? 'rgba(255,255,255,.025)' : 'transparent',
    })),
    myBoardRank: mine ? `#${mine.position}` : '—',
    myBoardRating: grouped(d.player.points ?? 0),
    myWinLoss: `${d.player.wins ?? 0} / ${d.player.losses ?? 0}`,
    myMain: (mine?.mainFaction || d.profile?.factions?.[0]?.faction || '—').toUpperCase(),
    boardVeil: !d.rankedOn,
  }
}
