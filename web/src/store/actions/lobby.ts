// Custom lobbies: creating, joining by list or code, the room's actions and its refresh.
import { t } from '../../locale'
import { P2P_NOT_FOUND, RANDOM_MAP, isRecord, parseTime, readLobby, readP2pLookup, requests } from '../../records'
import type { ApiRequest, Id, JoinLobbyBody, LobbySettingsChange, LobbySummary, P2pLookup } from '../../records'
import { cleanCode, fits, fittingModes, roomValues } from '../rules/room'
import { defineActions } from '../defineActions'
import { errorText } from './core'

export const LOBBY_CODE_BOX = 'lobby-code'
export const COPIED_MS = 1500

let copiedTimer: ReturnType<typeof setTimeout> | undefined

function codeBox(): HTMLInputElement | null {
  const el = document.getElementById(LOBBY_CODE_BOX)
  return el instanceof HTMLInputElement ? el : null
}

export const lobbyActions = defineActions({
  // A request about the room the player is in; the answer is the room's new record.
  async roomAct(request: (id: Id) => ApiRequest): Promise<void> {
    const id = this.s.lobby?.id
    if (id === undefined || id === null) return
    const answer = await this.actOn(request(id))
    if (isRecord(answer)) this.setLobby(answer)
  },

  lobbySettings(changes: LobbySettingsChange): Promise<void> {
    return this.roomAct((id) => requests.lobbySettings(id, changes))
  },

  kickMember(uuid: string): Promise<void> {
    return this.roomAct((id) => requests.kick(id, uuid))
  },

  makeHost(uuid: string): Promise<void> {
    return this.roomAct((id) => requests.makeHost(id, uuid))
  },

  setReady(ready: boolean): Promise<void> {
    return this.roomAct((id) => requests.ready(id, ready))
  },

  async startLobby(): Promise<void> {
    await this.checkUpdates(true)
    if (this.needsUpdate()) return
    await this.roomAct(requests.startLobby)
  },

  cancelLobbyStart(): Promise<void> {
    return this.roomAct(requests.cancelLobbyStart)
  },

  async enterLobby(request: ApiRequest): Promise<void> {
    await this.checkUpdates(true)
    if (this.needsUpdate()) return
    if (this.s.status.queue) await this.actOn(requests.leaveQueue())
    const answer = await this.actOn(request)
    if (!isRecord(answer)) return
    this.setLobby(answer)
    this.s.joinLobbyCode = ''
    this.s.tab = 'lobbies'
  },

  // An 8-character code: a lobby on the service or a peer-to-peer game.
  async joinByCode(code: string): Promise<void> {
    let found: P2pLookup | undefined
    try {
      found = readP2pLookup(await this.request(requests.p2pLookup(code)))
    } catch (e) {
      const text = errorText(e)
      this.toast(text === P2P_NOT_FOUND ? t('toast.noGame') : text)
      return
    }
    if (found?.type === 'network') {
      await this.enterLobby(requests.joinLobby({ code: found.code } as JoinLobbyBody))
      return
    }
    this.s.joinLobbyCode = ''
    await this.playSolo(false, found?.code ?? undefined)
  },

  async pollLobby(): Promise<void> {
    const s = this.s
    const named = s.status.lobby
    if (!named || s.screen !== 'app') return
    try {
      this.setLobby(await this.request(requests.lobby(named.id)))
    } catch (e) {
      if (s.lobby?.startAt) this.toast(errorText(e))
      else s.lobby = null
    }
  },

  // Every lobby record of the service is stored through here; one that is not a record clears it.
  setLobby(answer: unknown): void {
    const record = readLobby(answer) ?? null
    if (record?.now) {
      const at = parseTime(record.now)
      if (Number.isFinite(at)) this.skew = at - Date.now()
    }
    this.s.lobby = record
  },

  setJoinCode(text: string): void {
    const code = cleanCode(text)
    this.s.joinLobbyCode = code
    const box = codeBox()
    if (box && box.value !== code) box.value = code
  },

  async submitJoinCode(): Promise<void> {
    const code = this.s.joinLobbyCode
    if (code.length === 8) await this.joinByCode(code)
    else if (code.length === 6) await this.enterLobby(requests.joinLobby({ code }))
  },

  async joinListed(row: LobbySummary): Promise<void> {
    if (row.public) {
      await this.enterLobby(requests.joinLobby({ id: row.id as Id }))
      return
    }
    codeBox()?.focus()
    this.toast(t('lobbies.privateToast'))
  },

  joinP2pRow(): void {
    codeBox()?.focus()
    this.toast(t('lobbies.p2pCodeToast'))
  },

  createOfficial(): Promise<void> {
    this.s.createPick = false
    return this.enterLobby(requests.createLobby(this.s.region))
  },

  createP2p(): Promise<void> {
    this.s.createPick = false
    return this.playSolo()
  },

  copyLobbyCode(): void {
    const code = this.s.lobby?.code
    if (!code) return
    try {
      navigator.clipboard.writeText(code).catch(() => {})
    } catch {
      // no clipboard: the confirmation shows all the same
    }
    this.s.lobbyCopied = true
    clearTimeout(copiedTimer)
    copiedTimer = setTimeout(() => {
      this.s.lobbyCopied = false
    }, COPIED_MS)
  },

  async leaveLobby(): Promise<void> {
    const s = this.s
    const L = s.lobby
    if (!L) return
    const me = s.player?.uuid
    const next = (L.members ?? []).find((m) => m.uuid !== me)
    const message = L.hostUuid === me && next ? t('lobby.newHost', { name: next.name }) : undefined
    await this.actOn(requests.leaveLobby(L.id), message)
    s.lobby = null
  },

  // The host picks a size; a map that cannot seat it is dropped.
  async lobbySize(n: number): Promise<void> {
    const s = this.s
    const L = s.lobby
    if (!L) return
    if (L.soldiersPerTeam && n !== 2) {
      this.toast(t('lobby.soldiersOff'))
      return
    }
    const room = roomValues(L, s.player?.uuid ?? '', s.maps, Date.now(), this.skew, t('common.randomMap'))
    const map = room.currentMap
    const stays = !!map && (map.folder === RANDOM_MAP || fits(map, n))
    const changes: LobbySettingsChange = { mode: `${n / 2}v${n / 2}` }
    if (!stays) changes.map = null
    if (map && !stays) this.toast(t('lobby.mapTooSmall', { map: map.name ?? map.folder, n }))
    await this.lobbySettings(changes)
  },

  pickCard(folder: string): void {
    const s = this.s
    const L = s.lobby
    if (!L) return
    const room = roomValues(L, s.player?.uuid ?? '', s.maps, Date.now(), this.skew, t('common.randomMap'))
    const card = folder === RANDOM_MAP ? room.randomChoice : room.fittingMaps.find((m) => m.folder === folder)
    if (!card) return
    const modes = fittingModes(card, L.size)
    if (modes.length === 1) {
      s.picker = false
      void this.lobbySettings({ map: folder, mode: modes[0] })
      return
    }
    s.pick = folder
    if (!s.pickMode || !modes.includes(s.pickMode)) s.pickMode = null
  },

  useMap(): void {
    const s = this.s
    if (!s.pick || !s.pickMode) return
    s.picker = false
    void this.lobbySettings({ map: s.pick, mode: s.pickMode })
  },
})
