// The main loop: entering the application screen, the timers, the list poll, latency and updates.
import { defineActions } from '../defineActions'

export const mainLoopActions = defineActions({
  // The application screen; its timers start here once the main loop exists.
  async enterApp(): Promise<void> {
    this.s.screen = 'app'
    this.s.tab = 'play'
  },

  async slowPoll(): Promise<void> {},
})
