// The rules of a lobby room, derived from the stored lobby record: who sits where, which maps
// fit, whether it can start.
import { RANDOM_MAP, parseTime } from '../../records'
import type { Lobby, LobbyMember, MapInfo } from '../../records'

// "2v2" gives 4, "3v3v3" 9, "ffa_6" 6; anything else 0.
export function modePlayers(mode: string | null | undefined): number {
  if (typeof mode !== 'string') return 0
  const sides = /^(\d)(?:v\1)+$/.exec(mode)
  if (sides) return Number(sides[1]) * mode.split('v').length
  const ffa = /^ffa_(\d)$/.exec(mode)
  return ffa ? Number(ffa[1]) : 0
}

export function lobbyCapacity(lobby: { capacity?: number | null; size: number }): number {
  return lobby.capacity ?? lobby.size
}

// The code box keeps letters and digits only, upper-cased, at most 8.
export function cleanCode(text: string): string {
  return text.toUpperCase().replace(/[^A-Z0-9]/g, '').slice(0, 8)
}

export interface RoomValues {
  host: boolean
  fittingMaps: MapInfo[]
  randomChoice: MapInfo
  currentMap: MapInfo | null
  seated: LobbyMember[]
  spectators: LobbyMember[]
  seats: number
  botSeats: number
  needed: number
  notReady: number
  ownMember: Partial<LobbyMember>
  sizeText: string
  timeToStart: number | null
  allSet: boolean
  canStart: boolean
}

export function fits(map: MapInfo, n: number): boolean {
  return (map.modes ?? []).some((mode) => modePlayers(mode) === n)
}

// The modes of a map that seat exactly n players, in the map's order.
export function fittingModes(map: MapInfo, n: number): string[] {
  return (map.modes ?? []).filter((mode) => modePlayers(mode) === n)
}

export function randomChoice(fitting: MapInfo[], randomName: string): MapInfo {
  const modes: string[] = []
  for (const map of fitting) for (const mode of map.modes ?? []) if (!modes.includes(mode)) modes.push(mode)
  return { folder: RANDOM_MAP, name: randomName, modes }
}

export function sizeText(size: number): string {
  return `${size / 2}V${size / 2}`
}

export function roomValues(
  lobby: Lobby,
  me: string,
  maps: MapInfo[],
  localNow: number,
  skew: number,
  randomName: string,
): RoomValues {
  const host = lobby.hostUuid === me
  const fittingMaps = maps.filter((map) => fits(map, lobby.size))
  const random = randomChoice(fittingMaps, randomName)
  const currentMap =
    lobby.map === RANDOM_MAP ? random : (lobby.map != null && maps.find((map) => map.folder === lobby.map)) || null
  const members = lobby.members ?? []
  const seated = members.filter((m) => m.team >= 0)
  const spectators = members.filter((m) => m.team < 0)
  const botSeats = lobby.coCommanders ? 0 : Math.min(2, Math.max(0, lobby.size - seated.length))
  const needed = (lobby.coCommanders ? Math.max(lobby.size, 3) : Math.max(2, lobby.size - 2)) - seated.length
  const notReady = members.filter((m) => m.uuid !== lobby.hostUuid && m.ready !== true).length
  const ownMember = members.find((m) => m.uuid === me) ?? {}
  const timeToStart = lobby.startAt ? parseTime(lobby.startAt) - (localNow + skew) : null
  const allSet = needed <= 0 && currentMap !== null && notReady === 0
  return {
    host,
    fittingMaps,
    randomChoice: random,
    currentMap,
    seated,
    spectators,
    seats: lobbyCapacity(lobby),
    botSeats,
    needed,
    notReady,
    ownMember,
    sizeText: sizeText(lobby.size),
    timeToStart,
    allSet,
    canStart: host && allSet && timeToStart === null,
  }
}
