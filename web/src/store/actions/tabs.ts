// Live games and the news rows.
import { t } from '../../locale'
import { requests } from '../../records'
import type { LiveMatch } from '../../records'
import { defineActions } from '../defineActions'

export const tabsActions = defineActions({
  // The service then reports the match with the role "spectator" and the match start runs the game.
  async watchLive(match: LiveMatch): Promise<void> {
    if (this.needsUpdate()) return
    const answer = await this.actOn(requests.watchLive(match.matchId))
    if (answer !== null) this.toast(t('live.opening', { map: this.mapName(match.map) }))
  },

  // An outside address, opened by the system; a failure is not reported.
  async openLink(target: string): Promise<void> {
    await this.call('open', { target }).catch(() => {})
  },
})
