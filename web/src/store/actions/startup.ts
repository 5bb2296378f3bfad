// Start-up and repair: the terms, the boot sequence, installation progress.
import type { InstallProgress } from '../../records'
import { defineActions } from '../defineActions'

export const startupActions = defineActions({
  async start(): Promise<void> {},

  onProgress(p: InstallProgress): void {
    this.s.progress = p
  },
})
