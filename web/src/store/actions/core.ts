// The controller's core: state writes, messages, preferences, the clock, the road to the
// back end, the four event listeners and the common actions.
import { appWindow, invoke, listen } from '../../ipc'
import { art, mapName, readBoard, readPacks, readProfile, readVersion, regionLabel, resolutions } from '../../records'
import type { ApiRequest, HttpMethod, InstallProgress, LauncherVersion, Opts, UpdateProgress } from '../../records'
import { requests } from '../../records'
import { defineActions } from '../defineActions'
import { writePref } from '../preferences'
import type { AppState, Tab } from '../state'

export const TOAST_MS = 3200
export const TICK_MS = 250

// The text of a failed call: the back end rejects with its error text.
export function errorText(e: unknown): string {
  if (e instanceof Error) return e.message
  return String(e)
}

export const coreActions = defineActions({
  // Steps 2 to 8 of the controller's construction; runs once per page.
  init(): void {
    this.clock = setInterval(() => this.tick(), TICK_MS)
    document.addEventListener('visibilitychange', () => this.tick())
    this.listenAll()
    this.call<string>('game_dir').then(
      (dir) => {
        if (typeof dir === 'string') this.s.gameDir = dir
      },
      () => {},
    )
    void this.start()
  },

  listenAll(): void {
    const ignore = () => {}
    listen<InstallProgress>('progress', (e) => this.onProgress(e.payload)).catch(ignore)
    listen<UpdateProgress>('update-progress', (e) => this.onUpdateProgress(e.payload)).catch(ignore)
    listen<null>('game-started', () => this.onGameStarted()).catch(ignore)
    listen<number | null>('game-exit', () => void this.onGameExit()).catch(ignore)
  },

  set(patch: Partial<AppState>): void {
    Object.assign(this.s, patch)
  },

  toast(text: string): void {
    this.s.toast = text
    this.s.toastAt = Date.now()
  },

  pref<K extends keyof AppState>(name: K, value: AppState[K]): void {
    this.s[name] = value
    writePref(name, value)
  },

  // The page clock stands still while the window is hidden (a game runs, or it is minimised):
  // nothing on screen then follows it. It catches up the moment the window shows again.
  tick(): void {
    const s = this.s
    const now = Date.now()
    if (document.visibilityState !== 'hidden') s.now = now
    if (s.toast !== null && now - s.toastAt > TOAST_MS) s.toast = null
  },

  attention(on: boolean): void {
    appWindow.requestUserAttention(on ? 'critical' : null).catch(() => {})
  },

  // A back-end command by name; rejects with the error's text.
  call<T = unknown>(command: string, args: Record<string, unknown> = {}): Promise<T> {
    return invoke<T>(command, args).catch((e: unknown) => Promise.reject(errorText(e)))
  },

  apiCall<T = unknown>(method: HttpMethod, path: string, body?: unknown): Promise<T> {
    const args: Record<string, unknown> = { method, path }
    if (body !== undefined && body !== null) args.body = body
    return this.call<T>('api', args)
  },

  request<T = unknown>(r: ApiRequest): Promise<T> {
    return this.apiCall<T>(r.method, r.path, r.body)
  },

  // `install`, answering the service's version record; a failed run leaves no stale
  // "progress" behind for later screens.
  runInstall(args: { quick?: boolean } = {}): Promise<LauncherVersion | null> {
    return this.call('install', args).then(
      (ver) => readVersion(ver) ?? null,
      (e: string) => {
        this.s.progress = null
        return Promise.reject(e)
      },
    )
  },

  openTab(tab: Tab): void {
    const s = this.s
    s.tab = tab
    s.regionOpen = false
    if (tab === 'settings') {
      this.call('pack_counts').then(
        (packs) => {
          s.packs = readPacks(packs)
        },
        () => {},
      )
    }
    if ((tab === 'profile' || tab === 'leaderboard') && s.player?.uuid) {
      this.request(requests.profile(s.player.uuid)).then(
        (answer) => {
          s.profile = readProfile(answer) ?? s.profile
        },
        () => {},
      )
    }
    if (tab === 'leaderboard') {
      this.request(requests.leaderboard()).then(
        (answer) => {
          s.board = readBoard(answer) ?? s.board
        },
        () => {},
      )
    }
    if (tab === 'live' || tab === 'lobbies') void this.slowPoll()
  },

  // A service action: null = failed (the message shows why), true = done without a record,
  // anything else = the service's record.
  async act<T = unknown>(method: HttpMethod, path: string, body?: unknown, success?: string): Promise<T | true | null> {
    let answer: T
    try {
      answer = await this.apiCall<T>(method, path, body)
    } catch (e) {
      this.toast(errorText(e))
      return null
    }
    if (success) this.toast(success)
    void this.poll()
    return answer === null || answer === undefined ? true : answer
  },

  actOn<T = unknown>(r: ApiRequest, success?: string): Promise<T | true | null> {
    return this.act<T>(r.method, r.path, r.body, success)
  },

  gameOpts(extra: Partial<Opts> = {}): Opts {
    const s = this.s
    const size = Object.hasOwn(resolutions, s.res) ? resolutions[s.res] : undefined
    return { ram: s.ram, width: size ? size[0] : 0, height: size ? size[1] : 0, fullscreen: s.fullscreen, ...extra }
  },

  onUpdateProgress(p: UpdateProgress | null): void {
    const total = p?.total
    const done = p?.done ?? 0
    this.s.boot.frac = typeof total === 'number' && total !== 0 ? Math.min(1, done / total) : 0.5
  },

  mapName(folder: string | null | undefined): string {
    return mapName(this.s.maps, folder)
  },

  regionLabel(code: string | null | undefined): string {
    return regionLabel(this.s.regions, code)
  },

  art(folder: string | null | undefined): string {
    return art(this.s.maps, this.s.info, folder)
  },
})
