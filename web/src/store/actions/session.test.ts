import { afterEach, describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { createController } from '../controller'
import { fakeBridge, fails, held } from '../../testing/fakeBridge'

const steve = { uuid: 'u-1', name: 'Steve' }
const alex = { uuid: 'u-2', name: 'Alex' }

afterEach(() => {
  delete window.__VDH__
})

describe('signIn', () => {
  it.each([
    ['succeeds', steve, 'done', ''],
    ['is cancelled', fails('Sign-in cancelled.'), 'idle', ''],
    ['fails', fails('Microsoft sign-in failed: invalid_grant'), 'idle', 'Microsoft sign-in failed: invalid_grant'],
    ['finds no game', fails("This Microsoft account doesn't own Minecraft."), 'idle', "This Microsoft account doesn't own Minecraft."],
  ])('when login %s the card is %s', async (_what, answer, card, error) => {
    fakeBridge({ login: answer })
    const c = createController()
    c.set({ loginError: 'old error', expired: true })
    const run = c.signIn()
    expect(c.s.login).toBe('waiting')
    expect(c.s.loginError).toBe('')
    await run
    expect(c.s.login).toBe(card)
    expect(c.s.loginError).toBe(error)
    expect(c.s.expired).toBe(card !== 'done')
    expect(c.s.player).toEqual(card === 'done' ? steve : null)
  })

  it('CANCEL returns to idle at once; the late failure changes nothing', async () => {
    const bridge = fakeBridge({ login: held(), cancel_login: fails('no window') })
    const c = createController()
    void c.signIn()
    await c.cancelSignIn()
    expect(c.s.login).toBe('idle')
    expect(bridge.commands()).toEqual(['login', 'cancel_login'])
    c.s.loginError = ''
    bridge.pending('login')[0].reject('Microsoft sign-in failed: late')
    await flushPromises()
    expect(c.s.login).toBe('idle')
    expect(c.s.loginError).toBe('')
  })

  it('OPEN AGAIN: the first call\'s cancellation drops to idle, the second call signs in', async () => {
    const bridge = fakeBridge({ login: held() })
    const c = createController()
    void c.signIn()
    void c.signIn()
    const [first, second] = bridge.pending('login')
    first.reject('Sign-in cancelled.')
    await flushPromises()
    expect(c.s.login).toBe('idle')
    expect(c.s.loginError).toBe('')
    second.resolve(alex)
    await flushPromises()
    expect(c.s.login).toBe('done')
    expect(c.s.player).toEqual(alex)
  })

  it('NOT YOU? signs out (forgetting the stored sign-in) and shows the idle card', async () => {
    const bridge = fakeBridge({ login: steve, logout: null, cancel_login: null })
    const c = createController()
    await c.signIn()
    await c.cancelSignIn()
    // signing out also clears the Discord activity
    expect(bridge.commands().filter((cmd) => cmd !== 'set_presence')).toEqual(['login', 'logout', 'cancel_login'])
    expect(c.s).toMatchObject({ screen: 'login', login: 'idle', player: null })
  })

  it('SIGN IN AGAIN opens the waiting card and keeps the earlier player until a sign-in succeeds', async () => {
    fakeBridge({ login: fails('Microsoft sign-in failed: expired') })
    const c = createController()
    c.set({ screen: 'app', player: steve, expired: true })
    c.reauth()
    expect(c.s).toMatchObject({ screen: 'login', login: 'waiting', expired: false })
    await flushPromises()
    expect(c.s).toMatchObject({ login: 'idle', loginError: 'Microsoft sign-in failed: expired', player: steve })
  })
})

describe('signOut', () => {
  it('stops only the status poll, resets the session fields and keeps the rest', async () => {
    fakeBridge({ logout: fails('keyring locked') })
    vi.useFakeTimers()
    try {
      const c = createController()
      const polls = { poll: vi.fn(), slow: vi.fn() }
      c.timers = { poll: setInterval(polls.poll, 2000), slow: setInterval(polls.slow, 2000) } as never
      c.set({
        screen: 'app', tab: 'settings', player: steve, gameRunning: true,
        status: { queue: { id: 'casual', since: 1 } } as never, lobby: { code: 'ABCDEFGH' } as never,
      })
      await c.signOut()
      expect(c.s).toMatchObject({ screen: 'login', login: 'idle', player: null, status: {}, tab: 'play', lobby: null, gameRunning: true })
      vi.advanceTimersByTime(4000)
      expect(polls.poll).not.toHaveBeenCalled()
      expect(polls.slow).toHaveBeenCalledTimes(2)
    } finally {
      vi.useRealTimers()
    }
  })

  // A status poll whose answer is still on its way when the player signs out: started before the
  // sign-out, or by an action's answer while logout waits; settled while logout waits or after.
  it.each([
    ['sent before, answers while logout waits', 'before', 'during', null],
    ['sent before, answers after the sign-out', 'before', 'after', null],
    ['sent while logout waits, answers after', 'during', 'after', null],
    ['sent before, fails with the expired session after', 'before', 'after', 'Session expired. Sign in again.'],
    ['sent before, fails after', 'before', 'after', 'HTTP 502'],
  ])('a poll %s changes nothing', async (_what, sent, settled, failure) => {
    const queued = { player: steve, status: { queue: { queue: 'ranked_1v1', region: 'eu', since: 1 } } }
    const bridge = fakeBridge({ api: held(), logout: held() })
    const c = createController()
    c.set({ screen: 'app', player: steve, status: queued.status as never })
    const polls: Promise<void>[] = []
    if (sent === 'before') polls.push(c.poll())
    const out = c.signOut()
    if (sent === 'during') polls.push(c.poll())
    const settle = () => {
      const [call] = bridge.pending('api')
      if (failure) call!.reject(failure)
      else call!.resolve(queued)
    }
    if (settled === 'during') {
      settle()
      await Promise.all(polls)
    }
    bridge.pending('logout')[0]!.resolve(null)
    await out
    if (settled === 'after') {
      settle()
      await Promise.all(polls)
    }
    await flushPromises()
    expect(c.s).toMatchObject({ screen: 'login', player: null, status: {}, down: false, expired: false })
    // the one activity sent is the sign-out's clear
    expect(bridge.calls.filter((x) => x.cmd === 'set_presence').map((x) => x.args)).toEqual([{ status: null }])
  })

  it('works before the main loop ever ran', async () => {
    const bridge = fakeBridge({ logout: null })
    const c = createController()
    await c.signOut()
    expect(bridge.commands()).toEqual(['set_presence', 'logout'])
    expect(bridge.calls[0]!.args).toEqual({ status: null })
    expect(c.s.screen).toBe('login')
  })
})
