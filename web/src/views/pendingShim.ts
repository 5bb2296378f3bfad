// Temporary stand-ins until the shared records and helpers land.
export interface MapInfo { folder: string; name?: string; image?: string; modes?: string[] }
export interface LobbyMember { uuid: string; name: string; team: number; ready: boolean }
export interface Lobby {
  id: string | number
  code: string
  hostUuid: string
  size: number
  capacity?: number | null
  mode: string
  map?: string | null
  region: string
  public: boolean
  fogOfWar: boolean
  lockAlliances: boolean
  coCommanders: boolean
  soldiersPerTeam?: number | null
  startAt?: string | null
  now?: string | null
  members: LobbyMember[]
}
export function modePlayers(mode: string | null | undefined): number {
  if (!mode) return 0
  let m = /^ffa_(\d)$/.exec(mode)
  if (m) return Number(m[1])
  m = /^(\d)(?:v\1)+$/.exec(mode)
  if (m) return Number(m[1]) * mode.split('v').length
  return 0
}
export function lobbyCapacity(l: { capacity?: number | null; size: number }): number {
  return l.capacity ?? l.size
}
const EN: Record<string, string> = {
  'presence.freePlay': 'Free play',
  'presence.getLauncher': 'Get the launcher',
  'presence.lobby': 'In a lobby',
  'presence.match': 'In a match',
  'presence.matchFound': 'Match found',
  'presence.online': 'In the launcher',
  'presence.queue': 'In queue',
  'presence.ranked': 'Ranked {mode}',
  'presence.rp': '{rp} RP',
  'presence.watching': 'Watching a match',
  'nav.discordTitle': 'Join our Discord',
}
export function lookupText(key: string, params?: Record<string, unknown>): string {
  let text = EN[key] ?? key
  if (params) text = text.replace(/\{(\w+)\}/g, (all, name) => (params[name] == null ? all : String(params[name])))
  return text
}
export const DISCORD_INVITE = 'https://discord.example/invite'
export const LAUNCHER_PAGE = 'https://vdh.example/launcher'
