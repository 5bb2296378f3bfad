// The service stand-in's lobbies, live matches, profiles and leaderboard, and the folder move.
//
//   const svc = new ServiceMock(sc.bridge)
//   const tabs = withTabs(svc, { board, profile, live })
//   tabs.addRoom({ code: 'QW12ER', hostName: 'Ann', members: [...] })   // a lobby others made
//   tabs.p2pCodes.PEER1234 = { type: 'p2p', code: 'PEER1234' }         // an 8-character lookup
//   tabs.join('uuid-ann', 'Ann')                                         // someone joins the player's room
//   tabs.room()                                                          // the player's room record
//   tabs.moveTo = '/mnt/games/vdh'  (or null: the player cancels; or an Error: the move fails)
import { MockRejection } from './bridge.mjs'

const L = '/api/launcher'

export function withTabs(svc, options = {}) {
  const tabs = {
    rooms: new Map(),
    p2pCodes: options.p2pCodes ?? {},
    profile: options.profile ?? { factions: [], history: [], currentStreak: 0 },
    board: options.board ?? [],
    moveTo: options.moveTo ?? '/mnt/games/vdh',
    nextCode: 1,

    addRoom(fields = {}) {
      const id = fields.id ?? svc.id('L')
      const room = {
        id, code: fields.code ?? `ROOM${String(tabs.nextCode++).padStart(2, '0')}`, hostUuid: fields.hostUuid ?? 'uuid-host',
        size: 4, mode: '2v2', map: null, region: 'eu', public: true, fogOfWar: false, lockAlliances: false,
        coCommanders: false, soldiersPerTeam: 0, members: [], ...fields,
      }
      tabs.rooms.set(String(id), room)
      return room
    },
    room() {
      const named = svc.status.lobby
      return named ? tabs.rooms.get(String(named.id)) : undefined
    },
    join(uuid, name, { team, ready = false } = {}) {
      const room = tabs.room()
      room.members.push({ uuid, name, team: team ?? room.members.length % 2, ready })
      return room
    },
    answer(room, now) {
      return { ...structuredClone(room), now: svc.iso(now) }
    },
  }

  const me = () => svc.player
  const findRoom = (match) => {
    const room = tabs.rooms.get(decodeURIComponent(match[1]))
    if (!room) throw new MockRejection('lobby_not_found')
    return room
  }
  const enter = (room, now) => {
    if (!room.members.some((m) => m.uuid === me().uuid)) {
      room.members.push({ uuid: me().uuid, name: me().name, team: room.members.length % 2, ready: false })
    }
    svc.status.lobby = { id: room.id }
    return tabs.answer(room, now)
  }

  svc.route('POST', `${L}/lobbies`, (svc, { body, now }) => {
    const room = tabs.addRoom({ hostUuid: me().uuid, region: body.region, code: 'QW12ER' })
    return enter(room, now)
  })
  svc.route('POST', `${L}/lobbies/join`, (svc, { body, now }) => {
    const room = [...tabs.rooms.values()].find((r) => ('id' in body ? String(r.id) === String(body.id) : r.code === body.code))
    if (!room) throw new MockRejection('lobby_not_found')
    return enter(room, now)
  })
  svc.route('GET', /^\/api\/launcher\/lobbies\/([^/]+)$/, (svc, { match, now }) => tabs.answer(findRoom(match), now))
  svc.route('POST', /^\/api\/launcher\/lobbies\/([^/]+)\/(settings|kick|host|ready|start|cancel|leave)$/, (svc, { match, body, now }) => {
    const room = findRoom(match)
    const action = match[2]
    if (action === 'leave') {
      room.members = room.members.filter((m) => m.uuid !== me().uuid)
      if (room.hostUuid === me().uuid && room.members.length) room.hostUuid = room.members[0].uuid
      svc.status.lobby = null
      return null
    }
    if (action === 'settings') {
      if ('mode' in body) {
        const ffa = /^ffa_(\d)$/.exec(body.mode)
        room.size = ffa ? Number(ffa[1]) : Number(body.mode[0]) * body.mode.split('v').length
      }
      Object.assign(room, body)
    } else if (action === 'kick') room.members = room.members.filter((m) => m.uuid !== body.uuid)
    else if (action === 'host') room.hostUuid = body.uuid
    else if (action === 'ready') room.members.find((m) => m.uuid === me().uuid).ready = body.ready
    else if (action === 'start') room.startAt = svc.iso(now + 5000)
    else if (action === 'cancel') delete room.startAt
    return tabs.answer(room, now)
  })
  svc.route('GET', /^\/api\/p2p\/([A-Za-z0-9]{8})$/, (svc, { match }) => {
    const found = tabs.p2pCodes[match[1]]
    if (!found) throw new MockRejection('not_found')
    return found
  })
  svc.route('POST', /^\/api\/launcher\/live\/([^/]+)\/watch$/, (svc, { match }) => {
    const m = svc.live.find((x) => String(x.matchId) === decodeURIComponent(match[1]))
    if (!m || m.ranked) throw new MockRejection('not_watchable')
    m.spectators += 1
    svc.status.match = {
      matchId: m.matchId, state: 'RUNNING', role: 'spectator', connected: false, port: 25565, ranked: false,
      mode: m.mode, map: m.map, region: m.region, instance: 'eu-3', players: m.players.map((p) => ({ name: p.name, team: p.team })),
      startedAt: m.startedAt, host: 'mc-eu-3.vardenholt.test',
    }
    return { ok: true }
  })
  svc.route('GET', /^\/api\/launcher\/profile\/([^/]+)$/, () => structuredClone(tabs.profile))
  svc.route('GET', `${L}/leaderboard?limit=100`, () => structuredClone(tabs.board))

  svc.bridge.on('move_game', () => {
    const to = tabs.moveTo
    if (to instanceof Error) throw new MockRejection(to.message)
    return to
  })
  return tabs
}
