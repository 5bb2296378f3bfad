// What the player's Discord activity says, derived from the page's state.
import { DISCORD_INVITE, LAUNCHER_PAGE, lobbyCapacity, lookupText } from '../../views/pendingShim'
import type { Lobby, MapInfo } from '../../views/pendingShim'

export interface PresenceStatus {
  details: string
  state: string | null
  party: [number | null, number | null] | null
  buttons: [string, string][]
}

export interface PresenceInput {
  status: {
    match?: { role?: string; ranked?: boolean; mode?: string; map?: string; region?: string } | null
    offer?: { mode?: string; region?: string; acceptedCount?: number | null; players?: number | null } | null
    queue?: { queue?: string; region?: string } | null
    lobby?: { id: unknown } | null
  }
  solo: boolean
  lobby: Lobby | null
  player: { rank?: string | null; points?: number | null; optOut?: boolean } | null
  ver: { rankedEnabled?: boolean } | null
  maps: MapInfo[]
  queues: { id: string; name: string }[]
  discordPresence: boolean
}

const grouped = new Intl.NumberFormat('en-US')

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
    const p = s.player ?? {}
    if (s.ver?.rankedEnabled && p.rank && !p.optOut) {
      parts = [p.rank, lookupText('presence.rp', { rp: grouped.format(p.points ?? 0) })]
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
