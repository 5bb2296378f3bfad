// The settings screen.
import { defineActions } from '../defineActions'

export const settingsActions = defineActions({})
