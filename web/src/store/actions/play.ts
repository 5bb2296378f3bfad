// The play screen: solo games and queues.
import { t } from '../../locale'
import { playModeById, requests } from '../../records'
import { defineActions } from '../defineActions'
import { errorText } from './core'

export const playActions = defineActions({
  async startQueue(modeId: string): Promise<void> {
    const s = this.s
    const mode = playModeById(modeId)
    if (s.solo) {
      this.toast(t('toast.closeSolo'))
      return
    }
    if (s.info?.required) {
      this.restartForUpdate()
      return
    }
    await this.checkUpdates(true)
    if (this.needsUpdate()) return
    s.post = null
    s.regionOpen = false
    s.tab = 'play'
    await this.actOn(requests.joinQueue(s.region, mode.queue))
  },

  // A game without a match. The back end's one game slot would answer a match's `play` with
  // null while this game starts, so nothing starts here while a match is under way.
  async playSolo(tutorial = false, join?: string): Promise<void> {
    const s = this.s
    if (s.gameRunning || s.solo) return
    if (s.status.match) {
      this.toast(t('toast.finishFirst'))
      return
    }
    await this.checkUpdates(true)
    if (this.needsUpdate()) {
      this.toast(t('update.restartFirst'))
      return
    }
    if (s.gameRunning || s.solo) return
    if (s.status.match) {
      this.toast(t('toast.finishFirst'))
      return
    }
    s.solo = true
    const args: Record<string, unknown> = { opts: this.gameOpts({ tutorial }) }
    if (join !== undefined) args.join = join
    try {
      await this.call('play', args)
    } catch (e) {
      s.solo = false
      this.toast(t('toast.startFailed', { error: errorText(e) }))
    }
  },

  cancelQueue(): Promise<unknown> {
    return this.actOn(requests.leaveQueue(), t('queue.left'))
  },

  chooseMode(id: string): void {
    this.pref('mode', id)
  },

  // Opening the menu reloads the regions; a failure keeps the old list.
  toggleRegionMenu(): void {
    const s = this.s
    s.regionOpen = !s.regionOpen
    if (s.regionOpen) this.loadRegions().catch(() => {})
  },

  chooseRegion(code: string): void {
    this.pref('region', code)
    this.s.regionOpen = false
  },
})
