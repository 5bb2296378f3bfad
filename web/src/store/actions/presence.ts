// Discord presence.
import { defineActions } from '../defineActions'

export const presenceActions = defineActions({
  // Sends the player's activity to Discord when it changed.
  presence(_signingOut = false): void {},
})
