// The main loop: entering the application screen, the timers, the list poll, latency and updates.
import { t } from '../../locale'
import {
  isRecord,
  newsList,
  p2pGames,
  readLiveList,
  readLobbyList,
  readMaps,
  readQueues,
  readRegions,
  readStats,
  readVersion,
  requests,
} from '../../records'
import type { BootInfo, LauncherVersion } from '../../records'
import { defineActions } from '../defineActions'
import { checkDue, chooseRegion, modUpdateFrom, needsUpdate } from '../rules/updates'

export const TIMER_MS = { poll: 2000, slow: 5000, ping: 15000, lobby: 1000, updates: 60000 } as const

export const mainLoopActions = defineActions({
  enterApp(): void {
    const s = this.s
    s.screen = 'app'
    s.tab = 'play'
    this.firstPoll = true
    for (const handle of Object.values(this.timers ?? {})) clearInterval(handle)
    this.timers = {
      poll: setInterval(() => void this.poll(), TIMER_MS.poll),
      slow: setInterval(() => void this.slowPoll(), TIMER_MS.slow),
      ping: setInterval(() => void this.ping(), TIMER_MS.ping),
      lobby: setInterval(() => void this.pollLobby(), TIMER_MS.lobby),
      updates: setInterval(() => void this.checkUpdates(), TIMER_MS.updates),
    }
    void this.poll()
    void this.slowPoll()
    const ignore = () => {}
    this.request(requests.maps()).then((answer) => {
      const maps = readMaps(answer)
      if (maps) s.maps = maps
    }, ignore)
    this.request(requests.news()).then((answer) => {
      const news = newsList(answer)
      if (news) s.news = news
    }, ignore)
    this.loadRegions().then(() => this.ping(), ignore)
  },

  // Replaces the region list; a failure keeps the old one.
  async loadRegions(): Promise<void> {
    const regions = readRegions(await this.request(requests.regions()))
    if (regions) this.s.regions = regions
  },

  async slowPoll(): Promise<void> {
    const s = this.s
    if (s.screen !== 'app') return
    const [stats, queues] = await Promise.all([
      this.request(requests.stats()).then(
        (v) => readStats(v) ?? null,
        () => null,
      ),
      this.request(requests.queues()).then(
        (v) => readQueues(v) ?? [],
        () => [],
      ),
    ])
    s.stats = stats
    s.queues = queues
    if (s.tab === 'live' || s.tab === 'play') {
      try {
        const live = readLiveList(await this.request(requests.live()))
        if (live) s.live = live
      } catch {
        // the previous list stays
      }
    }
    if ((s.tab === 'lobbies' || s.tab === 'play') && !s.status.lobby) {
      await Promise.all([
        this.request(requests.lobbies()).then(
          (answer) => {
            const list = readLobbyList(answer)
            if (list) s.lobbyList = list
          },
          () => {},
        ),
        this.request<unknown>(requests.p2pList()).then(
          (answer) => {
            s.p2pList = p2pGames(answer)
          },
          () => {},
        ),
      ])
    }
  },

  async ping(): Promise<void> {
    const s = this.s
    const regions = s.regions
    try {
      await Promise.all(
        regions.map(async (r) => {
          const ms = await this.call<number | null>('ping', { host: r.pingHost })
          s.pings[r.code] = typeof ms === 'number' ? ms : null
        }),
      )
    } catch {
      return
    }
    const code = chooseRegion(regions, s.pings, s.region, s.defRegion)
    if (code !== null) this.pref('region', code)
  },

  async checkUpdates(force = false): Promise<void> {
    const s = this.s
    const status = s.status
    if (!checkDue(force, status, this.lastCheck, Date.now())) return
    this.lastCheck = Date.now()
    try {
      const info = await this.call<BootInfo>('boot')
      if (isRecord(info)) s.info = { ...(s.info ?? {}), ...info } as BootInfo
    } catch {
      // no answer: the old one stays
    }
    let fetched: LauncherVersion | null = null
    try {
      fetched = readVersion(await this.request(requests.version())) ?? null
    } catch {
      fetched = null
    }
    const next = modUpdateFrom(s.ver, fetched, s.modUpdate)
    if (next === null) return
    s.modUpdate = next
    if (status.match || status.offer) return
    if (status.queue) await this.actOn(requests.leaveQueue())
    if (status.lobby) {
      await this.actOn(requests.leaveLobby(status.lobby.id))
      s.lobby = null
    }
    this.toast(t('update.outToast'))
  },

  needsUpdate(): boolean {
    return needsUpdate(this.s.info, this.s.modUpdate)
  },

  restartForUpdate(): void {
    const s = this.s
    if (s.gameRunning || s.status.queue) {
      this.toast(t('toast.finishFirst'))
      return
    }
    this.call('restart').catch(() => {})
  },
})
