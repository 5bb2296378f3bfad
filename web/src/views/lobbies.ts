// The lobbies tab: the list with join by code and the create dialog, the room, and the map picker.
import { MAX_SEATS, avatarUrl, chipStyle, cssUrl, modeLabel, percent, pingColor, switchStyle } from './helpers'
import { lookupText } from '../locale'
import { RANDOM_MAP, mapPlaceholder } from '../records'
import type { Lobby, LobbyMember, LobbySummary, MapInfo, P2pGame } from '../records'
import { fittingModes, lobbyCapacity, roomValues } from '../store/rules/room'
import type { RoomValues } from '../store/rules/room'
import type { ViewContext } from './context'

export interface LobbiesController {
  skew: number
  mapName(folder: string | null | undefined): string
  regionLabel(code: string | null | undefined): string
  art(folder: string | null | undefined): string
  needsUpdate(): boolean
  set(changes: Record<string, unknown>): void
  setJoinCode(text: string): void
  submitJoinCode(): unknown
  joinListed(row: LobbySummary): unknown
  joinP2pRow(): unknown
  createOfficial(): unknown
  createP2p(): unknown
  copyLobbyCode(): unknown
  leaveLobby(): unknown
  kickMember(uuid: string): unknown
  makeHost(uuid: string): unknown
  setReady(ready: boolean): unknown
  startLobby(): unknown
  cancelLobbyStart(): unknown
  lobbySettings(changes: Record<string, unknown>): unknown
  lobbySize(n: number): unknown
  pickCard(folder: string): unknown
  useMap(): unknown
}

export interface LobbiesInput {
  now: number
  me: string
  lobby: Lobby | null
  lobbyList: LobbySummary[]
  p2pList: P2pGame[]
  joinLobbyCode: string
  lobbyCopied: boolean
  createPick: boolean
  picker: boolean
  pick: string | null
  pickMode: string | null
  region: string
  pings: Record<string, number | null | undefined>
  maps: MapInfo[]
}

const SIZES = [2, 4, 6, 8]
const CODE_LENGTHS = [6, 8]

function latency(pings: LobbiesInput['pings'], code: string | null | undefined): string {
  const ms = code ? pings[code] : null
  return typeof ms === 'number' ? String(ms) : '—'
}

export function lobbyListKeys(c: LobbiesController, d: LobbiesInput) {
  const locked = c.needsUpdate()
  const ms = lookupText('common.ms')
  const codeOk = CODE_LENGTHS.includes(d.joinLobbyCode.length) && /^[A-Z0-9]+$/.test(d.joinLobbyCode)
  const listed = d.lobbyList.map((l) => {
    const seats = lobbyCapacity(l)
    const full = l.players >= seats
    const code = l.region ?? ''
    return {
      key: `lobby:${l.id}`,
      head: avatarUrl(l.host, 32),
      host: l.host,
      locked: !l.public,
      lockHint: lookupText('lobbies.privateHint'),
      map: l.map ? c.mapName(l.map).toUpperCase() : lookupText('lobbies.noMap'),
      mode: modeLabel(l.mode) + (l.fogOfWar ? ` · ${lookupText('lobbies.fog')}` : ''),
      players: `${l.players} / ${seats}`,
      fill: percent(l.players, seats),
      region: code ? code.toUpperCase() : '—',
      ping: code ? `${latency(d.pings, code)} ${ms}` : '',
      pingColor: pingColor(code ? d.pings[code] : null),
      badge: lookupText('lobbies.official'),
      badgeColor: '#fef481',
      badgeBg: '#3a2a14',
      join: `${lookupText(full ? 'common.full' : 'lobbies.join')} →`,
      disabled: full || locked,
      opacity: full || locked ? '.5' : '1',
      onClick: () => void c.joinListed(l),
    }
  })
  const p2p = d.p2pList.map((g, i) => ({
    key: `p2p:${i}:${g.hostName}`,
    head: avatarUrl(g.hostName, 32),
    host: g.hostName,
    locked: true,
    lockHint: lookupText('lobbies.privateHint'),
    map: '—',
    mode: '—',
    players: String(g.players ?? 0),
    fill: '0%',
    region: '—',
    ping: '',
    pingColor: '',
    badge: lookupText('lobbies.p2p'),
    badgeColor: '#e7e9f5',
    badgeBg: '#5a2d99',
    join: `${lookupText('lobbies.join')} →`,
    disabled: locked,
    opacity: locked ? '.5' : '1',
    onClick: () => void c.joinP2pRow(),
  }))
  return {
    lobbiesRegionLine: `${lookupText('lobbies.regionHint')} ${d.region ? d.region.toUpperCase() : '—'} · ${latency(d.pings, d.region)} ${ms}.`,
    joinLobbyCode: d.joinLobbyCode,
    onCodeInput: (text: string) => c.setJoinCode(text),
    joinCodeDisabled: !codeOk || locked,
    joinCodeOpacity: !codeOk || locked ? '.45' : '1',
    onJoinCode: () => void c.submitJoinCode(),
    createDisabled: locked,
    createOpacity: locked ? '.45' : '1',
    onCreate: () => c.set({ createPick: true }),
    lobbyRows: [...listed, ...p2p],
    showCreate: d.createPick,
    onCloseCreate: () => c.set({ createPick: false }),
    createOptions: [
      {
        key: 'server',
        name: lookupText('lobbies.serverName'),
        tag: lookupText('lobbies.recommended'),
        pros: ['serverPro1', 'serverPro2', 'serverPro3'].map((k) => lookupText(`lobbies.${k}`)).concat(lookupText('lobbies.serverPro4', { n: 2 })),
        cons: [lookupText('lobbies.serverCon1')],
        action: lookupText('lobbies.serverAction'),
        onClick: () => void c.createOfficial(),
      },
      {
        key: 'p2p',
        name: lookupText('lobbies.p2pName'),
        tag: '',
        pros: ['p2pPro1', 'p2pPro2'].map((k) => lookupText(`lobbies.${k}`)),
        cons: ['p2pCon1', 'p2pCon2', 'p2pCon3'].map((k) => lookupText(`lobbies.${k}`)),
        action: lookupText('lobbies.p2pAction'),
        onClick: () => void c.createP2p(),
      },
    ],
  }
}

export function startButton(r: RoomValues) {
  const sub = r.allSet
    ? lookupText(r.host ? 'lobby.everyoneReady' : 'lobby.hostCanStart')
    : r.needed > 0
      ? lookupText('lobby.needMore', { n: r.needed })
      : r.currentMap
        ? lookupText('lobby.notReadyCount', { n: r.notReady })
        : lookupText('picker.title')
  return {
    startText: lookupText(r.host ? 'lobby.start' : 'lobby.waitingHost'),
    startSub: sub,
    startDisabled: !r.canStart,
  }
}

export function roomChecks(r: RoomValues) {
  const check = (key: string, label: string, value: string, met: boolean) => ({
    key,
    label,
    value,
    mark: met ? '✓' : '',
    boxBg: met ? '#1d5a1d' : '#0d0c12',
    markColor: '#b9ffb9',
    textColor: met ? '#b7bcd6' : '#fef481',
  })
  return [
    check('players', lookupText('lobby.checkPlayers'), `${r.seated.length} / ${r.seats}`, r.needed <= 0),
    check(
      'map',
      lookupText('lobby.checkMap'),
      r.currentMap ? (r.currentMap.name ?? r.currentMap.folder).toUpperCase() : lookupText('lobby.notPicked'),
      r.currentMap !== null,
    ),
    check(
      'ready',
      lookupText('lobby.checkReady'),
      r.notReady === 0 ? lookupText('lobby.allSet') : lookupText('lobby.waitingCount', { n: r.notReady }),
      r.notReady === 0,
    ),
  ]
}

export interface MemberRow {
  key: string
  empty: false
  head: string
  name: string
  nameColor: string
  tag: string
  hostTag: string
  showReady: boolean
  ready: boolean
  readyTitle: string
  readyColor: string
  bg: string
  shadow: string
  tools: boolean
  makeHostTitle: string
  kickTitle: string
  onMakeHost: () => void
  onKick: () => void
}

export interface EmptyRow {
  key: string
  empty: true
  text: string
  share: string
  onShare: () => void
}

function memberRows(c: LobbiesController, L: Lobby, r: RoomValues, me: string): (MemberRow | EmptyRow)[] {
  const rows: (MemberRow | EmptyRow)[] = []
  const hostMember = (m: { uuid: string }) => m.uuid === L.hostUuid
  const addMember = (m: LobbyMember, seatIndex: number | null) => {
    const mine = m.uuid === me
    const spectator = seatIndex === null
    const tag = mine
      ? lookupText('common.you')
      : spectator
        ? lookupText('lobby.spectator')
        : seatIndex >= L.size
          ? lookupText('lobby.joinsSeat')
          : ''
    rows.push({
      key: `m:${m.uuid}`,
      empty: false,
      head: avatarUrl(m.name, 32),
      name: m.name,
      nameColor: mine ? '#fef481' : '#e7e9f5',
      tag,
      hostTag: hostMember(m) ? lookupText('lobby.hostTag') : '',
      showReady: !hostMember(m),
      ready: m.ready === true,
      readyTitle: lookupText(m.ready === true ? 'lobby.ready' : 'lobby.notReady'),
      readyColor: m.ready === true ? '#55ff55' : '#80849f',
      bg: mine ? 'rgba(241,154,15,.09)' : '#1c1b22',
      shadow: mine ? 'inset 3px 0 0 0 #f19a0f' : 'none',
      tools: r.host && !hostMember(m),
      makeHostTitle: lookupText('lobby.makeHost'),
      kickTitle: lookupText('lobby.kick'),
      onMakeHost: () => void c.makeHost(m.uuid),
      onKick: () => void c.kickMember(m.uuid),
    })
  }
  r.seated.forEach((m, i) => addMember(m, i))
  r.spectators.forEach((m) => addMember(m, null))
  const empty = Math.max(0, Math.min(r.seats, MAX_SEATS) - rows.length)
  for (let i = 0; i < empty; i++) {
    rows.push({
      key: `e:${i}`,
      empty: true,
      text: lookupText(i < r.botSeats ? 'lobby.botSeat' : 'lobby.waitingPlayer'),
      share: lookupText('lobby.shareCode'),
      onShare: () => void c.copyLobbyCode(),
    })
  }
  return rows
}

function roomView(c: LobbiesController, d: LobbiesInput, L: Lobby) {
  const r = roomValues(L, d.me, d.maps, d.now, c.skew, lookupText('common.randomMap'))
  const hostName = (L.members ?? []).find((m) => m.uuid === L.hostUuid)?.name ?? ''
  const full = r.seated.length >= r.seats
  const privacy = [false, true].map((isPublic) => {
    const selected = L.public === isPublic
    return {
      key: isPublic ? 'public' : 'private',
      title: lookupText(isPublic ? 'lobby.public' : 'lobby.private'),
      sub: lookupText(isPublic ? 'lobby.listed' : 'lobby.codeOnly'),
      icon: cssUrl(isPublic ? '/assets/pixelarticons/globe.svg' : '/assets/pixelarticons/lock.svg'),
      color: selected ? (isPublic ? '#55ff55' : '#fef481') : '#8a8fb3',
      bg: selected ? '#26252e' : 'transparent',
      shadow: selected ? `inset 0 -3px 0 0 ${isPublic ? '#55ff55' : '#f19a0f'}` : 'none',
      disabled: !r.host,
      opacity: r.host ? '1' : '.5',
      onClick: () => {
        if (r.host && !selected) void c.lobbySettings({ public: isPublic })
      },
    }
  })
  const rule = (key: 'fogOfWar' | 'lockAlliances' | 'coCommanders', label: string, hint: string) => ({
    key,
    label: lookupText(label),
    hint: lookupText(hint),
    switch: switchStyle(!!L[key]),
    disabled: !r.host,
    opacity: r.host ? '1' : '.5',
    onClick: () => {
      if (r.host) void c.lobbySettings({ [key]: !L[key] })
    },
  })
  const t = r.timeToStart
  const map = r.currentMap
  return {
    lobbyKicker: `${lookupText('lobby.kicker')} ${hostName.toUpperCase()}`,
    lobbyCode: L.code,
    copyText: lookupText(d.lobbyCopied ? 'lobby.copied' : 'lobby.copy'),
    onCopyCode: () => void c.copyLobbyCode(),
    hostRegion: `${lookupText('lobby.hostRegion', { region: c.regionLabel(L.region).toUpperCase() })} · ${latency(d.pings, L.region)} ${lookupText('common.ms')}`,
    privacy,
    leaveText: lookupText('lobby.leave'),
    onLeave: () => void c.leaveLobby(),
    hasCountdown: t !== null,
    countdownText: t !== null && t > 0 ? lookupText('lobby.startingIn', { n: Math.ceil(t / 1000) }) : lookupText('lobby.starting'),
    cancelText: lookupText('common.cancel'),
    onCancelStart: () => void c.cancelLobbyStart(),
    playersLabel: lookupText('common.players'),
    seatCells: Array.from({ length: Math.min(r.seats, MAX_SEATS) }, (_, i) => (full ? '#55ff55' : i < r.seated.length ? '#f19a0f' : '#24232c')),
    seatCount: `${r.seated.length} / ${r.seats}`,
    seatCountColor: full ? '#55ff55' : '#fef481',
    memberRows: memberRows(c, L, r, d.me),
    sidesTitle: lookupText('lobby.sidesTitle'),
    sidesBody: lookupText('lobby.sidesBody'),
    sizeLabel: lookupText('lobby.size'),
    sizes: SIZES.map((n) => {
      const small = n < r.seated.length
      return {
        key: n,
        label: `${n / 2}V${n / 2}`,
        ...chipStyle(L.size === n),
        disabled: small || !r.host,
        opacity: small ? '.35' : '1',
        onClick: () => {
          if (r.host && !small) void c.lobbySize(n)
        },
      }
    }),
    mapLabel: lookupText('common.map'),
    hasMap: map !== null,
    mapBg: map ? cssUrl(map.folder === RANDOM_MAP ? mapPlaceholder : c.art(map.folder)) : 'none',
    mapTitle: map ? (map.name ?? map.folder).toUpperCase() : lookupText('lobbies.noMap'),
    mapLine: map
      ? `${modeLabel(L.mode)} · ${lookupText('lobby.players', { n: L.size })}`
      : lookupText('lobby.chooseMap', { size: r.sizeText }),
    mapButton: r.host ? lookupText(map ? 'lobby.changeMap' : 'lobby.pickMap') : '',
    onPickMap: () => c.set({ picker: true, pick: L.map ?? null, pickMode: L.mode ?? null }),
    rules: [
      rule('fogOfWar', 'lobby.fog', 'lobby.fogHint'),
      rule('lockAlliances', 'lobby.allianceLock', 'lobby.allianceLockHint'),
      rule('coCommanders', 'lobby.coCommanders', 'lobby.coCommandersHint'),
    ],
    hostOnly: r.host ? '' : lookupText('lobby.hostOnly'),
    checks: roomChecks(r),
    showReadyButton: !r.host,
    readyText: lookupText(r.ownMember.ready ? 'lobby.notReadyButton' : 'lobby.readyUp'),
    readyBg: r.ownMember.ready ? '#26252e' : '#2fa02f',
    readyColor: r.ownMember.ready ? '#cfd3e8' : '#062006',
    onReady: () => void c.setReady(!r.ownMember.ready),
    ...startButton(r),
    onStart: () => void c.startLobby(),
    ...pickerView(c, d, L, r),
  }
}

function pickerView(c: LobbiesController, d: LobbiesInput, L: Lobby, r: RoomValues) {
  const cards = [r.randomChoice, ...r.fittingMaps].map((map) => {
    const random = map.folder === RANDOM_MAP
    return {
      key: map.folder,
      artBg: cssUrl(random ? mapPlaceholder : c.art(map.folder)),
      name: (map.name ?? map.folder).toUpperCase(),
      modes: random ? lookupText('picker.anyMap') : fittingModes(map, L.size).map(modeLabel).join(' · '),
      shadow: map.folder === d.pick ? '0 0 0 3px #f19a0f, 0 0 24px rgba(241,154,15,.35)' : '0 0 0 3px #0b0a0f',
      onClick: () => void c.pickCard(map.folder),
    }
  })
  const picked = d.pick === RANDOM_MAP ? r.randomChoice : r.fittingMaps.find((m) => m.folder === d.pick)
  const modes = picked ? fittingModes(picked, L.size) : []
  const ready = !!picked && !!d.pickMode
  return {
    showPicker: d.picker && r.host,
    pickerTitle: lookupText('picker.title'),
    pickerCount: lookupText('lobby.mapsFor', { n: r.fittingMaps.length, size: r.sizeText }),
    onClosePicker: () => c.set({ picker: false }),
    pickerCards: cards,
    showPickBar: modes.length > 1,
    pickSummary: picked
      ? `${(picked.name ?? picked.folder).toUpperCase()} · ${d.pickMode ? modeLabel(d.pickMode) : lookupText('picker.pickMode')}`
      : lookupText('picker.select'),
    pickModes: modes.map((mode) => ({
      key: mode,
      label: modeLabel(mode),
      ...chipStyle(mode === d.pickMode),
      onClick: () => c.set({ pickMode: mode }),
    })),
    useMapText: lookupText('picker.useMap'),
    useMapDisabled: !ready,
    useMapOpacity: ready ? '1' : '.45',
    onUseMap: () => void c.useMap(),
  }
}

export function lobbyRoomKeys(c: LobbiesController, d: LobbiesInput) {
  return d.lobby ? roomView(c, d, d.lobby) : null
}

function lobbiesInput(x: ViewContext): LobbiesInput {
  const s = x.s
  return {
    // read only by the room, so that the list does not follow the clock
    get now() {
      return x.now
    },
    me: x.player.uuid ?? '',
    lobby: s.lobby,
    lobbyList: s.lobbyList,
    p2pList: s.p2pList,
    joinLobbyCode: s.joinLobbyCode,
    lobbyCopied: s.lobbyCopied,
    createPick: s.createPick,
    picker: s.picker,
    pick: s.pick,
    pickMode: s.pickMode,
    region: s.region,
    pings: s.pings,
    maps: s.maps,
  }
}

export const lobbyListView = (x: ViewContext) => lobbyListKeys(x.c, lobbiesInput(x))

export const lobbyRoomView = (x: ViewContext) => ({ room: lobbyRoomKeys(x.c, lobbiesInput(x)) })

export type RoomView = NonNullable<ReturnType<typeof lobbyRoomKeys>>
