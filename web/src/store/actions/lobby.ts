// Custom lobbies.
import { defineActions } from '../defineActions'

export const lobbyActions = defineActions({
  // The lobby poll: refreshes the lobby the status names.
  async pollLobby(): Promise<void> {},
})
