// The main loop: entering the application screen, the timers, the list poll, latency and updates.
import { defineActions } from '../defineActions'

export const mainLoopActions = defineActions({
  async slowPoll(): Promise<void> {},
})
