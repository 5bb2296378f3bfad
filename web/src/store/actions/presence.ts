// Discord presence: sent only when the computed activity changes.
import { defineActions } from '../defineActions'
import { presenceStatus } from '../rules/presence'

export const presenceActions = defineActions({
  presence(signingOut = false): void {
    const record = presenceStatus(this.s, signingOut)
    const json = JSON.stringify(record)
    if (json === this.presenceJson) return
    this.presenceJson = json
    this.call('set_presence', { status: record }).catch(() => {})
  },
})
