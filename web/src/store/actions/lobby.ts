// Custom lobbies.
import { defineActions } from '../defineActions'

export const lobbyActions = defineActions({})
