// The values of a lobby room, derived afresh at every clock tick from the stored lobby record.
import { RANDOM_MAP } from '../records'
import type { Lobby, LobbyMember, MapInfo } from '../records'
import { lobbyCapacity, modePlayers } from './helpers'

export { RANDOM_MAP }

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
  const timeToStart = lobby.startAt ? Date.parse(lobby.startAt) - (localNow + skew) : null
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
