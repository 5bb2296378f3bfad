// The page's one reactive state.
import { reactive } from 'vue'
import { t } from '../locale'
import { serviceHost } from '../settings'
import type {
  BootInfo,
  InstallProgress,
  LauncherVersion,
  LeaderboardRow,
  LiveMatch,
  Lobby,
  LobbySummary,
  MapInfo,
  MatchResult,
  MatchmakingStatus,
  NewsItem,
  P2pGame,
  Player,
  Profile,
  QueueInfo,
  Region,
  ServiceStats,
} from '../records'
import { readPref } from './preferences'

export type Screen = 'terms' | 'boot' | 'login' | 'app'
export type Tab = 'play' | 'live' | 'lobbies' | 'profile' | 'leaderboard' | 'settings'
export type LoginCard = 'idle' | 'waiting' | 'done'

export interface BootProgress {
  /** 0 to 4, an index into the boot steps */
  step: number
  /** 0 to 1 within the step */
  frac: number
  detail: string
  failed: boolean
  repair: boolean
}

// A match's start-up on this page; times on the local clock.
export interface MatchRun {
  matchId: string | number
  at: number
  readyAt?: number | null
  connectedAt?: number | null
  filesAt?: number | null
  gameAt?: number | null
  launched?: boolean
  lostAt?: number | null
  overAt?: number | null
  files?: number | null
  rejoin?: boolean
}

export interface CrashInfo {
  at: number
  matchId: string | number
  left?: boolean
}

export interface AppState {
  now: number
  screen: Screen
  boot: BootProgress
  login: LoginCard
  loginError: string
  info: BootInfo | null
  ver: LauncherVersion | null
  player: Player | null
  status: MatchmakingStatus
  stats: ServiceStats | null
  queues: QueueInfo[]
  regions: Region[]
  pings: Record<string, number | null>
  maps: MapInfo[]
  tab: Tab
  mode: string
  region: string
  regionOpen: boolean
  live: LiveMatch[]
  news: NewsItem[]
  profile: Profile | null
  board: LeaderboardRow[]
  lbFaction: string
  lobbyList: LobbySummary[]
  p2pList: P2pGame[]
  lobby: Lobby | null
  joinLobbyCode: string
  lobbyCopied: boolean
  createPick: boolean
  picker: boolean
  pick: string | null
  pickMode: string | null
  toast: string | null
  toastAt: number
  down: boolean
  expired: boolean
  ram: number
  res: string
  fullscreen: boolean
  closeOnLaunch: boolean
  discordPresence: boolean
  defRegion: string
  progress: InstallProgress | null
  /** mods, shader packs, resource packs */
  packs: [number, number, number] | null
  modUpdate: string | null
  gameRunning: boolean
  solo: boolean
  gameDir: string
  run: MatchRun | null
  crash: CrashInfo | null
  post: MatchResult | null
  seenResult: string | null
  myVote: { id: string | number; v: unknown } | null
  moving?: boolean
}

// The service's host, as the boot screen names it.
export function bootHost(): string {
  return serviceHost().toUpperCase()
}

export function freshBoot(overrides: Partial<BootProgress> = {}): BootProgress {
  return { step: 0, frac: 0, detail: t('boot.connecting', { host: bootHost() }), failed: false, repair: false, ...overrides }
}

// The defaults, with the preferences read now.
export function initialState(now: number = Date.now()): AppState {
  return {
    now,
    screen: 'boot',
    boot: freshBoot(),
    login: 'idle',
    loginError: '',
    info: null,
    ver: null,
    player: null,
    status: {},
    stats: null,
    queues: [],
    regions: [],
    pings: {},
    maps: [],
    tab: 'play',
    mode: readPref('mode', 'casual'),
    region: readPref('region', ''),
    regionOpen: false,
    live: [],
    news: [],
    profile: null,
    board: [],
    lbFaction: 'all',
    lobbyList: [],
    p2pList: [],
    lobby: null,
    joinLobbyCode: '',
    lobbyCopied: false,
    createPick: false,
    picker: false,
    pick: null,
    pickMode: null,
    toast: null,
    toastAt: 0,
    down: false,
    expired: false,
    ram: readPref('ram', 6),
    res: readPref('res', '1920 × 1080'),
    fullscreen: readPref('fullscreen', false),
    closeOnLaunch: readPref('closeOnLaunch', true),
    discordPresence: readPref('discordPresence', true),
    defRegion: readPref('defRegion', ''),
    progress: null,
    packs: null,
    modUpdate: null,
    gameRunning: false,
    solo: false,
    gameDir: '',
    run: null,
    crash: null,
    post: null,
    seenResult: readPref('seenResult', null),
    myVote: null,
  }
}

export function createState(now?: number): AppState {
  return reactive(initialState(now)) as AppState
}
