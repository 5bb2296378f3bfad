import { afterEach, describe, expect, it } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { createController } from '../store/controller'
import type { LoginCard } from '../store/state'
import { fakeBridge } from '../testing/fakeBridge'
import { viewContext } from './context'
import { loginView } from './login'

afterEach(() => {
  delete window.__VDH__
})

describe('loginView', () => {
  it.each([
    ['idle', [true, false]],
    ['waiting', [false, true]],
    ['done', [false, false]],
  ] as const)('card %s', (card: LoginCard, flags) => {
    const c = createController(0)
    c.s.login = card
    const v = loginView(viewContext(c))
    expect([v.loginIdle, v.loginWaiting]).toEqual(flags)
  })

  it.each([
    [null, '', 'https://mc-heads.net/avatar/steve/64', 'Your Microsoft session for  has ended.'],
    [{ uuid: 'u', name: 'Ada Lovelace' }, 'Ada Lovelace', 'https://mc-heads.net/avatar/Ada%20Lovelace/64',
      'Your Microsoft session for Ada Lovelace has ended.'],
  ])('player %j', (player, name, head, body) => {
    const c = createController(0)
    c.s.player = player
    const v = loginView(viewContext(c))
    expect(v.playerName).toBe(name)
    expect(v.headUrl).toBe(head)
    expect(v.expiredBody.startsWith(body)).toBe(true)
  })

  it('hands the error line through unchanged and its buttons reach the controller', async () => {
    const bridge = fakeBridge({ login: { uuid: 'u', name: 'Steve' }, cancel_login: null })
    const c = createController(0)
    c.s.loginError = 'Xbox Live: <b>2148916233</b>'
    const v = loginView(viewContext(c))
    expect(v.loginError).toBe('Xbox Live: <b>2148916233</b>')
    v.onSignIn()
    await flushPromises()
    expect(c.s.login).toBe('done')
    v.onContinue()
    await flushPromises()
    expect(c.s.screen).toBe('app')
    c.s.login = 'waiting'
    v.onLoginCancel()
    await flushPromises()
    expect(c.s.login).toBe('idle')
    // CONTINUE entered the app, whose main loop sends its own requests
    expect(bridge.commands().filter((cmd) => cmd !== 'api' && cmd !== 'ping')).toEqual(['login', 'cancel_login'])
  })
})
