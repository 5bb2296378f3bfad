// The settings screen: switches kept on the service or locally, folders and the move.
import { t, chooseLanguageCode } from '../../locale'
import { requests } from '../../records'
import { defineActions } from '../defineActions'
import { errorText } from './core'

export const settingsActions = defineActions({
  toggleDiscordPresence(): void {
    this.pref('discordPresence', !this.s.discordPresence)
    this.presence()
  },

  // Flips on screen only when the next status answer reports the new choice.
  async toggleLadder(): Promise<void> {
    await this.actOn(requests.ladder(!this.s.player?.optOut))
  },

  chooseDefaultRegion(code: string): void {
    this.pref('defRegion', code)
    this.pref('region', code)
  },

  async openFolder(path: string): Promise<void> {
    try {
      await this.call('open', { target: path })
    } catch (e) {
      this.toast(errorText(e))
    }
  },

  chooseLanguage(code: string): void {
    chooseLanguageCode(code)
  },

  async moveGame(): Promise<void> {
    const s = this.s
    if (s.gameRunning) {
      this.toast(t('settings.closeGame'))
      return
    }
    if (s.moving) return
    s.moving = true
    try {
      const dir = await this.call<string | null>('move_game')
      if (typeof dir === 'string') {
        s.gameDir = dir
        this.toast(t('settings.moved'))
        void this.repair()
      }
    } catch (e) {
      this.toast(t('settings.moveFailed', { error: errorText(e) }))
    } finally {
      s.moving = false
    }
  },
})
