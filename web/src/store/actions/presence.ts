// Discord presence.
import { defineActions } from '../defineActions'

export const presenceActions = defineActions({})
