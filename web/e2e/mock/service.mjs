// A small state machine of the maker's service and of the game, behind the bridge mock.
// It answers the page's `api` calls from its own state and the back-end commands that a
// signed-in session uses; tests move it along with the scripted steps below.
//
//   const svc = new ServiceMock(sc.bridge)       // installs every handler; before sc.open(), so
//                                                 // that the start sequence finds them
//   await svc.queue('ranked_1v1', 'eu')           // queued (the page's POST /queue does the same)
//   await svc.findMatch()                         // queued -> MATCH FOUND (accept phase)
//   svc.dropOffer({ back: true })                 // the offer vanishes; back: still queued
//   await svc.allAccepted({ fog: true })          // -> vote phase with four candidates (three show)
//   svc.otherVote({ map: 'marsh' })               // another player's vote
//   svc.startMatch()                              // -> match without a server host
//   svc.serverUp()                                // the match names host and port
//   await svc.gameStarted()                       // emits "game-started" (play must have been called)
//   svc.connect()                                 // the game joined the server: RUNNING, connected
//   await svc.gameExit(1)                         // the game closed: emits "game-exit"
//   await svc.rejoinDeadline(60000)               // the match names a rejoin deadline
//   svc.endMatch({ winner: true })                // match gone, its result in `lastResult`
//   svc.expire() / svc.goDown() / svc.goUp()      // session expired / service unreachable / back
//   svc.refuse('POST', '/api/launcher/offer/o1/vote', 'vote_closed')   // next such call fails
//   svc.requests('GET', '/api/launcher/me')       // the page's service calls, in order
//   await svc.quiet(page)                         // until the page's calls have all been answered
//   const gate = svc.holdNext('GET', '/api/launcher/me'); ...; gate.release()
//                                                 // the next such call answers only once released
//
// State: `svc.player`, `svc.status` ({queue, offer, match, lobby, lastResult, punishment}, each
// null when absent), `svc.version` (LauncherVersion), `svc.info` (the `boot` answer), and the
// lists `regions`, `maps`, `news`, `queues`, `stats`, `live`, `lobbies`, `p2p`. The game:
// `svc.game` ({running, starting, plays: the `play` arguments, stopRequested}); like the back
// end's one game slot, a `play` while a game starts or runs starts nothing.
//
// Clock: the service's clock is the page's clock plus `svc.skew` ms; a test that wants the
// player's clock to be wrong sets `skew` (the service keeps the true time). Every answer
// that carries a time reads the page's clock at that moment.
//
// Extending (lobbies, live, profiles): `svc.route(method, pattern, handler)` adds or replaces
// a service route; pattern is a path or a RegExp whose groups are passed on:
//   svc.route('GET', /^\/api\/launcher\/lobbies\/(\w+)$/, (svc, { body, match, now }) => ...)
// A handler answers a value, or throws (MockRejection or a string) to refuse with that text.
import { MockRejection } from './bridge.mjs'

export const SESSION_EXPIRED = 'Session expired. Sign in again.'
const L = '/api/launcher'

export const defaults = {
  player: () => ({ uuid: 'uuid-steve', name: 'Steve', rank: 'Gold', points: 1000, wins: 12, losses: 9, optOut: false, rankedUnlocked: true }),
  version: () => ({
    minecraft: '1.20.1',
    forge: '47.4.0',
    mods: [{ file: 'vardenholt-1.4.1.jar', url: '/mods/vardenholt-1.4.1.jar', sha256: 'a1' }, { file: 'jei.jar', url: '/mods/jei.jar', sha256: 'b2' }],
    minLauncherVersion: '0.1.0',
    rankedEnabled: true,
  }),
  info: () => ({ version: '0.1.27', required: false, update: null, website: 'https://vardenholt.test' }),
  regions: () => [
    { code: 'eu', name: 'Europe', pingHost: 'eu.vardenholt.test', players: 42 },
    { code: 'na', name: 'North America', pingHost: 'na.vardenholt.test', players: 17 },
  ],
  pings: () => ({ 'eu.vardenholt.test': 38, 'na.vardenholt.test': 120 }),
  maps: () => [
    { folder: 'canyon', name: 'Red Canyon', image: '/maps/canyon.png', modes: ['1v1', '2v2'] },
    { folder: 'marsh', name: 'Misty Marsh', modes: ['1v1'] },
    { folder: 'peaks', name: 'Frost Peaks', image: '/maps/peaks.png', modes: ['1v1', '2v2'] },
    { folder: 'dunes', name: 'Ash Dunes', modes: ['2v2'] },
  ],
  news: () => [
    { version: '1.4.1', date: '2026-05-03T12:00:00Z', changelog: '# 🔥 Fire update\n- Lava walls\n- Faster sheep', url: 'https://vardenholt.test/news/141' },
  ],
  queues: () => [
    { id: 'ranked_1v1', name: 'Ranked', waiting: 3 },
    { id: 'unranked_2v2', name: 'Casual', waiting: 5 },
  ],
  stats: () => ({ online: 1234, inQueue: 8 }),
}

const emptyStatus = () => ({ queue: null, offer: null, match: null, lobby: null, lastResult: null, punishment: null })

export class ServiceMock {
  constructor(bridge, options = {}) {
    this.bridge = bridge
    this.skew = options.skew ?? 0
    this.player = options.player ?? defaults.player()
    this.version = options.version ?? defaults.version()
    this.info = options.info ?? defaults.info()
    this.status = { ...emptyStatus(), ...(options.status ?? {}) }
    this.regions = options.regions ?? defaults.regions()
    this.pingTimes = options.pings ?? defaults.pings()
    this.maps = options.maps ?? defaults.maps()
    this.news = options.news ?? defaults.news()
    this.queues = options.queues ?? defaults.queues()
    this.stats = options.stats ?? defaults.stats()
    this.live = options.live ?? []
    this.lobbies = options.lobbies ?? []
    this.p2p = options.p2p ?? []
    this.expired = false
    this.down = false
    this.refusals = []
    this.holds = []
    this.inflight = 0
    this.log = []
    this.routes = []
    this.game = { running: false, plays: [] }
    this.nextId = 1
    this.#defaultRoutes()
    this.#commands()
  }

  // --- the service's clock ---------------------------------------------------------------

  async pageNow() {
    const page = this.bridge.page
    return page ? page.evaluate(() => Date.now()) : Date.now()
  }
  async now() {
    return (await this.pageNow()) + this.skew
  }
  iso(ms) {
    return new Date(ms).toISOString()
  }

  // --- routes ------------------------------------------------------------------------------

  route(method, pattern, handler) {
    this.routes = this.routes.filter((r) => !(r.method === method && String(r.pattern) === String(pattern)))
    this.routes.unshift({ method, pattern, handler })
    return this
  }

  // The next call of method + path (or every call, with { times: Infinity }) fails with text.
  refuse(method, path, text, { times = 1 } = {}) {
    this.refusals.push({ method, path, text, times })
    return this
  }

  // The next call of method + path waits until release(); it answers from the state at that time.
  holdNext(method, path) {
    let release
    const gate = new Promise((resolve) => { release = resolve })
    this.holds.push({ method, path, gate })
    return { release: () => release() }
  }

  requests(method, path) {
    return this.log.filter((r) => (!method || r.method === method) && (!path || r.path === path))
  }

  async #api(args) {
    this.inflight++
    try {
      return await this.#answer(args)
    } finally {
      this.inflight--
    }
  }

  // Resolves once the page has sent nothing new for a while and every service call has answered.
  async quiet(page, step = 40) {
    let calm = 0
    let seen = -1
    while (calm < 2) {
      await page.waitForTimeout(step)
      const n = this.bridge.log.length
      calm = n === seen && this.inflight === 0 ? calm + 1 : 0
      seen = n
    }
  }

  async #answer({ method, path, body }) {
    const entry = { method, path, body: body ?? null }
    this.log.push(entry)
    const hold = this.holds.find((h) => h.method === method && h.path === path)
    if (hold) {
      this.holds.splice(this.holds.indexOf(hold), 1)
      // a held call does not keep quiet() waiting
      this.inflight--
      await hold.gate
      this.inflight++
    }
    if (this.expired) throw new MockRejection(SESSION_EXPIRED)
    if (this.down) throw new MockRejection('HTTP 502')
    const refusal = this.refusals.find((r) => r.method === method && r.path === path && r.times > 0)
    if (refusal) {
      refusal.times -= 1
      throw new MockRejection(refusal.text)
    }
    for (const r of this.routes) {
      if (r.method !== method) continue
      const match = typeof r.pattern === 'string' ? (r.pattern === path ? [path] : null) : r.pattern.exec(path)
      if (!match) continue
      const now = await this.now()
      return r.handler(this, { body: body ?? null, match, now, path })
    }
    throw new MockRejection('not_found')
  }

  #defaultRoutes() {
    const list = (name) => () => structuredClone(this[name])
    this.route('GET', `${L}/me`, (svc, { now }) => svc.me(now))
    this.route('GET', `${L}/version`, list('version'))
    this.route('GET', `${L}/stats`, list('stats'))
    this.route('GET', `${L}/queues`, list('queues'))
    this.route('GET', `${L}/live`, list('live'))
    this.route('GET', `${L}/lobbies`, list('lobbies'))
    this.route('GET', '/api/p2p/list', () => ({ games: structuredClone(this.p2p) }))
    this.route('GET', `${L}/maps`, list('maps'))
    this.route('GET', `${L}/news`, list('news'))
    this.route('GET', `${L}/regions`, list('regions'))
    this.route('POST', `${L}/queue`, (svc, { body, now }) => {
      const p = svc.status.punishment
      if (p && (p.type === 'ban' || p.type === 'queue_ban')) throw new MockRejection('banned')
      if (svc.status.match) throw new MockRejection('in_match')
      svc.status.queue = { queue: body.queue, region: body.region, since: svc.iso(now) }
      return null
    })
    this.route('DELETE', `${L}/queue`, (svc) => {
      svc.status.queue = null
      svc.status.offer = null
      return null
    })
    this.route('POST', /^\/api\/launcher\/offer\/([^/]+)\/(accept|decline|vote)$/, (svc, { match, body }) => {
      const o = svc.status.offer
      if (!o || String(o.id) !== decodeURIComponent(match[1])) throw new MockRejection('offer_gone')
      if (match[2] === 'accept') {
        if (!o.accepted) o.acceptedCount = (o.acceptedCount ?? 0) + 1
        o.accepted = true
      } else if (match[2] === 'decline') {
        svc.status.offer = null
        svc.status.queue = null
      } else {
        if (o.phase !== 'vote') throw new MockRejection('not_voting')
        svc.castVote(body)
      }
      return null
    })
    this.route('POST', /^\/api\/launcher\/match\/([^/]+)\/leave$/, (svc, { match }) => {
      const m = svc.status.match
      if (!m || String(m.matchId) !== decodeURIComponent(match[1])) throw new MockRejection('not_in_match')
      svc.status.match = null
      return null
    })
    this.route('POST', `${L}/settings`, (svc, { body }) => {
      svc.player.optOut = !!body.optOut
      return null
    })
  }

  #commands() {
    const b = this.bridge
    b.on('api', (args) => this.#api(args))
    b.on('boot', () => structuredClone(this.info))
    b.on('resume', () => structuredClone(this.player))
    b.on('login', () => structuredClone(this.player))
    b.answer('logout', null).answer('cancel_login', null)
    b.on('install', () => structuredClone(this.version))
    b.answer('game_dir', '/home/steve/.local/share/vdh/game')
    b.answer('pack_counts', [3, 1, 2])
    b.answer('open', null).answer('set_presence', null).answer('restart', null)
    b.on('ping', ({ host }) => this.pingTimes[host] ?? null)
    b.on('play', (args) => {
      this.game.plays.push(args)
      // The back end's slot: a second start while a game runs answers null and starts nothing.
      if (this.game.running || this.game.starting) return null
      this.game.starting = true
      return null
    })
    b.on('stop_game', () => {
      if (this.game.running) this.game.stopRequested = true
      return null
    })
  }

  // --- the answer of GET /me -------------------------------------------------------------

  me(now) {
    const status = {}
    for (const [k, v] of Object.entries(this.status)) if (v != null) status[k] = structuredClone(v)
    if (status.offer) status.offer.now = this.iso(now)
    return { player: structuredClone(this.player), status }
  }

  // --- scripted steps --------------------------------------------------------------------

  id(prefix) {
    return `${prefix}${this.nextId++}`
  }

  async queue(queue = 'ranked_1v1', region = 'eu') {
    this.status.queue = { queue, region, since: this.iso(await this.now()) }
  }

  // A match was found for the queued player: accept phase of `acceptMs`.
  async findMatch({ players = 2, acceptMs = 15000, mode = '1v1', ...rest } = {}) {
    const now = await this.now()
    const q = this.status.queue
    this.status.offer = {
      id: this.id('o'), phase: 'accept', expiresAt: this.iso(now + acceptMs), players, acceptedCount: 0, accepted: false,
      queue: q?.queue ?? 'ranked_1v1', mode, region: q?.region ?? 'eu', ...rest,
    }
    return this.status.offer
  }

  // The other players accept too, and the vote starts.
  async allAccepted({ fog = false, voteMs = 20000, candidates } = {}) {
    const o = this.status.offer
    const now = await this.now()
    Object.assign(o, {
      phase: 'vote', accepted: true, acceptedCount: o.players ?? 2, voteEndsAt: this.iso(now + voteMs), voted: 0,
      total: o.players ?? 2, mapVotes: {}, myVote: {},
      candidates: candidates ?? [
        { folder: 'canyon', name: 'Red Canyon' },
        { folder: 'marsh' },
        { folder: 'peaks', image: 'https://cdn.vardenholt.test/peaks-big.png' },
        { folder: 'dunes' },
      ],
    })
    if (fog) o.fogVotes = { on: 0, off: 0 }
    return o
  }

  // The service records the player's vote as it would: counts move, `voted` counts voters.
  castVote(choice) {
    const o = this.status.offer
    const mine = (o.myVote ??= {})
    if ('map' in choice) {
      if (mine.map) o.mapVotes[mine.map] -= 1
      else o.voted = (o.voted ?? 0) + 1
      o.mapVotes[choice.map] = (o.mapVotes[choice.map] ?? 0) + 1
      mine.map = choice.map
    }
    if ('fog' in choice && o.fogVotes) {
      if (mine.fog !== undefined) o.fogVotes[mine.fog ? 'on' : 'off'] -= 1
      o.fogVotes[choice.fog ? 'on' : 'off'] += 1
      mine.fog = choice.fog
    }
  }

  // Another player's vote.
  otherVote(choice) {
    const o = this.status.offer
    if ('map' in choice) {
      o.mapVotes[choice.map] = (o.mapVotes[choice.map] ?? 0) + 1
      o.voted = (o.voted ?? 0) + 1
    }
    if ('fog' in choice && o.fogVotes) o.fogVotes[choice.fog ? 'on' : 'off'] += 1
  }

  // The offer vanished: `back` puts the player back in the queue (someone declined).
  dropOffer({ back = true } = {}) {
    this.status.offer = null
    if (!back) this.status.queue = null
  }

  // The offer became a match; its server is not up yet.
  startMatch(fields = {}) {
    const o = this.status.offer
    this.status.offer = null
    this.status.queue = null
    this.status.match = {
      matchId: this.id('m'), state: 'READY', role: 'player', connected: false, port: 25565,
      ranked: (o?.queue ?? 'ranked_1v1').startsWith('ranked'), mode: o?.mode ?? '1v1', map: o?.myVote?.map ?? 'canyon',
      region: o?.region ?? 'eu', instance: 'eu-7',
      players: [{ name: this.player.name, team: 1 }, { name: 'Alex', team: 2 }],
      ...fields,
    }
    return this.status.match
  }

  serverUp(host = 'mc-eu-7.vardenholt.test', port = 25577) {
    Object.assign(this.status.match, { host, port })
  }

  async connect(connected = true) {
    const m = this.status.match
    m.connected = connected
    if (connected && m.state !== 'RUNNING') Object.assign(m, { state: 'RUNNING', startedAt: this.iso(await this.pageNow()) })
  }

  // The back end reports the started game (after the page's `play`).
  async gameStarted() {
    this.game.running = true
    this.game.starting = false
    return this.bridge.emit('game-started', null)
  }

  // The game ended (crash, or the player closed it): the back end reports its exit code.
  async gameExit(code = 0) {
    this.game.running = false
    this.game.starting = false
    this.game.stopRequested = false
    const m = this.status.match
    if (m && m.role !== 'spectator') m.connected = false
    return this.bridge.emit('game-exit', code)
  }

  async rejoinDeadline(ms) {
    this.status.match.rejoinDeadline = this.iso((await this.pageNow()) + ms)
  }

  // The match is over: gone from the status, its result last.
  endMatch(result = {}) {
    const m = this.status.match
    this.status.match = null
    const before = this.player.points ?? 0
    this.status.lastResult = {
      matchId: m?.matchId ?? this.id('m'), winner: true, ranked: m?.ranked ?? true, mode: m?.mode ?? '1v1', map: m?.map ?? 'canyon',
      durationSeconds: 754, delta: 25, points: before + 25,
      players: [
        { name: this.player.name, isBot: false, team: 1, faction: 'villagers', delta: 25 },
        { name: 'Alex', isBot: false, team: 2, faction: 'monsters', delta: -25 },
      ],
      ...result,
    }
    if (this.status.lastResult.ranked) this.player.points = before + (this.status.lastResult.delta ?? 0)
    return this.status.lastResult
  }

  expire() {
    this.expired = true
  }
  goDown() {
    this.down = true
  }
  goUp() {
    this.down = false
  }
}
