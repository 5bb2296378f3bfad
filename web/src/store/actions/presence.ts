// Discord presence.
import { defineActions } from '../defineActions'

export const presenceActions = defineActions({
  // The activity for Discord; signing out clears it.
  presence(_signingOut?: boolean): void {},
})
