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
export const AVATAR_SERVICE = 'https://avatars.example'
export function avatarUrl(name: string, size = 32): string {
  return `${AVATAR_SERVICE}/avatar/${encodeURIComponent(name || 'steve')}/${size}`
}
export function clock(ms: number): string {
  const s = Math.max(0, Math.floor(ms / 1000))
  return `${Math.floor(s / 60)}:${String(s % 60).padStart(2, '0')}`
}
export function modeLabel(mode: string | null | undefined): string {
  if (!mode) return ''
  const m = /^ffa_(\d)$/.exec(mode)
  return (m ? 'FFA $1'.replace('$1', m[1]) : mode).toUpperCase()
}
export function signedText(n: number): string {
  return n > 0 ? `+${n}` : String(n)
}
export function timeAgo(date: string, now: number): string {
  const h = (now - Date.parse(date)) / 3600000
  if (h < 1) return `${Math.max(1, Math.round(h * 60))}M AGO`
  if (h < 24) return `${Math.round(h)}H AGO`
  if (h < 48) return 'YESTERDAY'
  return `${Math.round(h / 24)}D AGO`
}
export function chipStyle(selected: boolean) {
  return selected
    ? { bg: '#2f2418', color: '#fef481', shadow: 'inset 0 -3px 0 0 #f19a0f' }
    : { bg: '#1c1b21', color: '#9a9fc1', shadow: 'inset 0 -3px 0 0 rgba(0,0,0,.5)' }
}
export function switchStyle(on: boolean) {
  return on
    ? { bg: '#f19a0f', knob: '22px', label: 'ON', color: '#fef481' }
    : { bg: '#14131a', knob: '0px', label: 'OFF', color: '#8a8fb3' }
}
export function pingColor(ms: number | null | undefined): string {
  if (ms == null) return '#ff6a4d'
  return ms < 60 ? '#55ff55' : ms < 150 ? '#fbeb3c' : '#ff6a4d'
}
export const factionPictures: Record<string, string> = {
  villagers: '/assets/villager.png',
  monsters: '/assets/creeper.png',
  piglins: '/assets/grunt.png',
}
export function factionHead(faction: string | null | undefined, name: string): string {
  return factionPictures[(faction ?? '').toLowerCase()] ?? avatarUrl(name, 32)
}
export const mapPlaceholder = 'data:image/svg+xml,placeholder'
export interface LivePlayer { name: string; team: unknown; points?: number | null }
export interface LiveMatch {
  matchId: string | number; map: string; mode: string; ranked: boolean; region: string
  players: LivePlayer[]; spectators: number; maxSpectators?: number | null; startedAt?: string | null
}
export interface MatchResult {
  matchId: string | number; winner: boolean; ranked: boolean; mode: string; map: string
  durationSeconds?: number | null; delta?: number | null; points?: number | null
  voided?: boolean; faction?: string | null; finishedAt?: string | null; players?: unknown[]
}
export interface Profile {
  factions?: { faction: string; games: number; wins: number }[]
  history?: MatchResult[]
  currentStreak?: number | null
}
export interface LeaderboardRow {
  position: number; uuid: string; name: string; mainFaction?: string | null; points: number; wins: number; losses: number
}
export interface NewsItem { version: string; date?: string | null; changelog?: string | null; url: string }
export function cleanNotes(text: string | null | undefined): string {
  return (text ?? '').split('\n').map((l) => l.trim()).filter(Boolean).join('\n')
}
export interface LobbySummary {
  id: string | number; host: string; map?: string | null; mode: string; fogOfWar: boolean; players: number
  capacity?: number | null; size: number; public: boolean; region?: string | null
}
export interface P2pGame { hostName: string; players: number }
export const resolutions: Record<string, [number, number]> = {
  '1280 × 720': [1280, 720],
  '1600 × 900': [1600, 900],
  '1920 × 1080': [1920, 1080],
  '2560 × 1440': [2560, 1440],
}
export function packVersion(ver: { mods?: { file: string }[] } | null | undefined): string | undefined {
  for (const m of ver?.mods ?? []) {
    const hit = /vardenholt[-_ ]?([\w.]+)\.jar$/i.exec(m.file)
    if (hit) return hit[1]
  }
  return undefined
}
export const localeTables: Record<string, { _name?: string }> = { en: { _name: 'English' } }
export const currentLang = 'en'
export const SUPPORT_PAGE = 'https://vdh.example/support'
export const WEBSITE_DEFAULT = 'https://vdh.example'
export const CONTACT_ADDRESS = 'hello@vdh.example'
