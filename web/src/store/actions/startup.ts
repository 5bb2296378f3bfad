// Start-up and repair: the terms, the boot sequence, installation progress.
import type { BootInfo, InstallProgress, Player } from '../../records'
import { readPlayer, readVersion, requests } from '../../records'
import { grouped, t } from '../../locale'
import { defineActions } from '../defineActions'
import { readPref, writePref } from '../preferences'
import { appWindow } from '../../ipc'
import { TERMS_PAGE } from '../../settings'
import { bootHost, freshBoot } from '../state'
import { errorText } from './core'

// The boot step that each installation stage moves; "done" and unknown stages move none.
export const stageSteps: Readonly<Record<string, number>> = Object.freeze({
  java: 1,
  libraries: 2,
  assets: 2,
  forge: 3,
  'forge libraries': 3,
  mods: 4,
})

export function stageStep(stage: string): number | undefined {
  return Object.hasOwn(stageSteps, stage) ? stageSteps[stage] : undefined
}

export const startupActions = defineActions({
  // The terms screen: accepting is kept for every later start; declining closes the launcher.
  acceptTerms(): Promise<void> {
    writePref('termsAccepted', 1)
    return this.start()
  },

  declineTerms(): void {
    appWindow.close().catch(() => {})
  },

  openTerms(): Promise<void> {
    return this.openLink(TERMS_PAGE)
  },

  // Never fails: every failure ends on the boot screen with RETRY.
  async start(): Promise<void> {
    const s = this.s
    if (readPref<number>('termsAccepted', 0) < 1) {
      s.screen = 'terms'
      return
    }
    s.screen = 'boot'
    s.boot = freshBoot()
    try {
      const info = await this.call<BootInfo>('boot')
      s.info = info
      if (info.update) {
        s.boot.detail = `V${info.version} → V${info.update}`
        // Succeeds only by restarting the program.
        await this.call('install_update')
        return
      }
      s.ver = readVersion(await this.request(requests.version())) ?? null
    } catch (e) {
      this.bootFail(t('boot.unreachable', { host: bootHost(), error: errorText(e).toUpperCase() }))
      return
    }
    if (!(await this.installFiles())) return
    let player: Player | null = null
    try {
      player = readPlayer(await this.call('resume')) ?? null
    } catch {
      player = null
    }
    if (player) {
      s.player = player
      await this.enterApp()
    } else {
      s.screen = 'login'
      s.login = 'idle'
    }
  },

  // A full check of the game files; false once the boot screen shows the failure.
  async installFiles(): Promise<boolean> {
    try {
      this.s.ver = await this.runInstall()
      return true
    } catch (e) {
      this.bootFail(errorText(e).toUpperCase())
      return false
    }
  },

  bootFail(text: string): void {
    this.s.boot.failed = true
    this.s.boot.detail = text
  },

  onProgress(p: InstallProgress): void {
    const s = this.s
    s.progress = p
    if (s.run && p.stage !== 'done') s.run.files = p.total
    const step = stageStep(p.stage)
    if (step === undefined || s.screen !== 'boot') return
    s.boot = {
      ...s.boot,
      step,
      frac: p.total ? p.done / p.total : 0,
      detail: t('boot.files', { done: grouped(p.done), total: grouped(p.total) }),
    }
  },

  async repair(): Promise<void> {
    const s = this.s
    s.screen = 'boot'
    s.boot = freshBoot({ step: 1, detail: t('boot.verifying'), repair: true })
    if (await this.installFiles()) {
      s.screen = 'app'
      s.tab = 'play'
    }
  },
})
