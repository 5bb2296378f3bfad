// Sign-in and sign-out.
import { readPlayer } from '../../records'
import { defineActions } from '../defineActions'
import { errorText } from './core'

export const sessionActions = defineActions({
  async signIn(): Promise<void> {
    const s = this.s
    s.login = 'waiting'
    s.loginError = ''
    try {
      s.player = readPlayer(await this.call('login')) ?? null
      s.login = 'done'
      s.expired = false
    } catch (e) {
      // A cancel (or a newer sign-in) may have moved the card on meanwhile.
      if (s.login !== 'waiting') return
      const text = errorText(e)
      s.login = 'idle'
      s.loginError = text.includes('cancelled') ? '' : text
    }
  },

  // CANCEL on the waiting card, NOT YOU? on the signed-in card.
  async cancelSignIn(): Promise<void> {
    const s = this.s
    if (s.login === 'done') await this.signOut()
    s.login = 'idle'
    s.loginError = ''
    this.call('cancel_login').catch(() => {})
  },

  // SIGN IN AGAIN on the expired dialog: straight to the waiting card.
  reauth(): void {
    this.s.expired = false
    this.s.screen = 'login'
    void this.signIn()
  },

  async signOut(): Promise<void> {
    if (this.timers?.poll !== undefined) {
      clearInterval(this.timers.poll)
      this.timers.poll = undefined
    }
    // No answer of a poll sent before the sign-out (or while logout waits, after an action)
    // may bring back the player, the status or the Discord activity.
    this.minSeq = (this.seq ?? 0) + 1
    this.presence(true)
    try {
      await this.call('logout')
    } catch {
      // the page signs out locally all the same
    }
    this.minSeq = (this.seq ?? 0) + 1
    this.set({ screen: 'login', login: 'idle', player: null, status: {}, tab: 'play', lobby: null })
  },
})
