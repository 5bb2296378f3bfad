// What the player's Discord activity says, derived from the page's state.
import { DISCORD_INVITE, LAUNCHER_PAGE } from '../../settings'
import { grouped, lookupText } from '../../locale'
import { lobbyCapacity } from './room'
import type { MapInfo } from '../../records'
import type { AppState } from '../state'

// Like the back end's record, except that a party may carry null for a count the offer lacks.
export interface PresenceStatus {
  details: string
  state: string | null
  party: [number | null, number | null] | null
  buttons: [string, string][]
}

export type PresenceInput = Pick<
  AppState,
  'status' | 'solo' | 'lobby' | 'player' | 'ver' | 'maps' | 'queues' | 'discordPresence'
>

function mapDisplayName(maps: MapInfo[], folder: string | null | undefined): string {
  return maps.find((m) => m.folder === folder)?.name ?? ''
}

function upper(text: string | null | undefined): string {
  return (text ?? '').toUpperCase()
}

// null means the activity is to be cleared.
export function presenceStatus(s: PresenceInput, signingOut = false): PresenceStatus | null {
  if (signingOut || !s.discordPresence) return null
  const st = s.status ?? {}
  let name: string
  let parts: (string | null | undefined)[] = []
  let party: PresenceStatus['party'] = null
  if (st.match) {
    const m = st.match
    name = m.role === 'spectator' ? 'watching' : 'match'
    parts = [m.ranked ? lookupText('presence.ranked', { mode: m.mode }) : m.mode, mapDisplayName(s.maps, m.map), upper(m.region)]
  } else if (s.solo) {
    name = 'freePlay'
  } else if (st.offer) {
    const o = st.offer
    name = 'matchFound'
    parts = [o.mode, upper(o.region)]
    // Absent counts go out as null; the back end refuses such a party and keeps the last activity.
    party = [o.acceptedCount ?? null, o.players ?? null]
  } else if (st.queue) {
    const q = st.queue
    name = 'queue'
    parts = [s.queues.find((e) => e.id === q.queue)?.name, upper(q.region)]
  } else if (st.lobby) {
    name = 'lobby'
    if (s.lobby) {
      parts = [s.lobby.mode, mapDisplayName(s.maps, s.lobby.map)]
      party = [(s.lobby.members ?? []).length, lobbyCapacity(s.lobby)]
    }
  } else {
    name = 'online'
    const p: Partial<NonNullable<AppState['player']>> = s.player ?? {}
    if (s.ver?.rankedEnabled && p.rank && !p.optOut) {
      parts = [p.rank, lookupText('presence.rp', { rp: grouped(p.points ?? 0) })]
    }
  }
  const kept = parts.filter((part): part is string => typeof part === 'string' && part !== '')
  return {
    details: lookupText(`presence.${name}`),
    state: kept.length ? kept.join(' · ') : null,
    party,
    buttons: [
      [lookupText('nav.discordTitle'), DISCORD_INVITE],
      [lookupText('presence.getLauncher'), LAUNCHER_PAGE],
    ],
  }
}
