// The service's records as the page reads them. Absent means missing or null: every
// optional field may be either, and the readers in readers.ts treat both alike.

export type Id = string | number
/** 1v1 … 4v4 (also 2v2v2 and the like) or ffa_ with one digit. */
export type ModeText = string
/** A map's folder; "random" stands for any map that fits the mode. */
export type MapFolder = string
/** villagers, monsters or piglins, in any letter case. */
export type Faction = string
/** Parsed by Date.parse. */
export type DateTimeText = string

export interface Player {
  uuid: string
  name: string
  rank?: string | null
  points?: number | null
  wins?: number | null
  losses?: number | null
  optOut?: boolean | null
  rankedUnlocked?: boolean | null
}

export interface QueueEntry {
  queue: string
  region: string
  since: DateTimeText
}

export interface MapCandidate {
  folder: MapFolder
  name?: string | null
  image?: string | null
}

export interface MatchOffer {
  id: Id
  now?: DateTimeText | null
  phase: string
  expiresAt: DateTimeText
  voteEndsAt?: DateTimeText | null
  players?: number | null
  acceptedCount?: number | null
  accepted?: boolean | null
  queue: string
  mode?: ModeText | null
  region: string
  candidates?: MapCandidate[] | null
  mapVotes?: Record<MapFolder, number> | null
  fogVotes?: { on?: number | null; off?: number | null } | null
  myVote?: { map?: MapFolder | null; fog?: boolean | null } | null
  voted?: number | null
  total?: number | null
}

export interface MatchPlayer {
  name: string
  team: Id
}

export interface MatchInfo {
  matchId: Id
  state: string
  role: string
  connected?: boolean | null
  host?: string | null
  port: number
  ranked?: boolean | null
  mode: ModeText
  map: MapFolder
  region: string
  instance?: string | null
  startedAt?: DateTimeText | null
  rejoinDeadline?: DateTimeText | null
  players?: MatchPlayer[] | null
}

export interface ResultPlayer {
  name: string
  isBot?: boolean | null
  team: Id
  faction?: Faction | null
  delta?: number | null
}

export interface MatchResult {
  matchId: Id
  winner?: boolean | null
  ranked?: boolean | null
  mode: ModeText
  map: MapFolder
  durationSeconds?: number | null
  delta?: number | null
  points?: number | null
  players?: ResultPlayer[] | null
  /** history only */
  voided?: boolean | null
  /** history only */
  faction?: Faction | null
  /** history only */
  finishedAt?: DateTimeText | null
}

export interface Punishment {
  type: string
  expiresAt?: DateTimeText | null
  reason?: string | null
}

export interface MatchmakingStatus {
  queue?: QueueEntry | null
  offer?: MatchOffer | null
  match?: MatchInfo | null
  lobby?: { id: Id } | null
  lastResult?: MatchResult | null
  punishment?: Punishment | null
}

export interface MeResponse {
  player: Player
  status?: MatchmakingStatus | null
}

export interface LobbyMember {
  uuid: string
  name: string
  /** negative: a spectator */
  team: number
  ready?: boolean | null
}

export interface Lobby {
  id: Id
  code: string
  hostUuid: string
  size: number
  capacity?: number | null
  mode: ModeText
  map?: MapFolder | null
  region: string
  public?: boolean | null
  fogOfWar?: boolean | null
  lockAlliances?: boolean | null
  coCommanders?: boolean | null
  soldiersPerTeam?: number | null
  startAt?: DateTimeText | null
  now?: DateTimeText | null
  members?: LobbyMember[] | null
}

export interface LobbySummary {
  id: Id
  host: string
  map?: MapFolder | null
  mode: ModeText
  fogOfWar?: boolean | null
  players: number
  capacity?: number | null
  size: number
  public?: boolean | null
  region?: string | null
}

export interface LivePlayer {
  name: string
  team: Id
  points?: number | null
}

export interface LiveMatch {
  matchId: Id
  map: MapFolder
  mode: ModeText
  ranked?: boolean | null
  region: string
  players?: LivePlayer[] | null
  spectators?: number | null
  maxSpectators?: number | null
  startedAt?: DateTimeText | null
}

export interface MapInfo {
  folder: MapFolder
  name?: string | null
  image?: string | null
  modes?: ModeText[] | null
}

export interface NewsItem {
  version: string
  date?: DateTimeText | null
  changelog?: string | null
  url: string
}

export interface Region {
  code: string
  name?: string | null
  pingHost: string
  players?: number | null
}

export interface QueueInfo {
  id: string
  name: string
  waiting: number
}

export interface ServiceStats {
  online: number
  inQueue: number
}

export interface FactionStat {
  faction: Faction
  games: number
  wins: number
}

export interface Profile {
  factions?: FactionStat[] | null
  history?: MatchResult[] | null
  currentStreak?: number | null
}

export interface LeaderboardRow {
  position: number
  uuid: string
  name: string
  mainFaction?: Faction | null
  points: number
  wins: number
  losses: number
}

export interface P2pGame {
  hostName: string
  players: number
}

export interface P2pList {
  games?: P2pGame[] | null
}

export interface P2pLookup {
  /** "network": a lobby code on the service; anything else: a peer-to-peer game code */
  type: string
  code?: string | null
}

export interface ModEntry {
  file: string
  sha256: string
}

export interface LauncherVersion {
  minecraft?: string | null
  forge?: string | null
  mods?: ModEntry[] | null
  minLauncherVersion?: string | null
  rankedEnabled?: boolean | null
}

// Answers and payloads of the back end itself.

export interface BootInfo {
  version: string
  required: boolean
  update: string | null
  website: string
}

export interface InstallProgress {
  stage: string
  done: number
  total: number
  downloading?: boolean
}

export interface UpdateProgress {
  done: number
  total: number | null
}

/** Options of `play`. */
export interface Opts {
  ram: number
  width: number
  height: number
  fullscreen: boolean
  tutorial?: boolean
  [extra: string]: unknown
}

export interface PresenceStatus {
  details: string
  state?: string | null
  party?: [number, number] | null
  buttons: [string, string][]
}
