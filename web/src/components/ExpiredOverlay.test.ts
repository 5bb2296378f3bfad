import { afterEach, describe, expect, it } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { createController } from '../store/controller'
import { viewsKey, viewsOf } from '../composables/view'
import { viewContext } from '../views/context'
import { routingView } from '../views/routing'
import { fakeBridge, held } from '../testing/fakeBridge'
import ExpiredOverlay from './ExpiredOverlay.vue'

afterEach(() => {
  delete window.__VDH__
})

describe('ExpiredOverlay', () => {
  it('names the player as plain text and SIGN IN AGAIN opens the waiting card', async () => {
    const bridge = fakeBridge({ login: held() })
    const c = createController(0)
    c.set({ screen: 'app', expired: true, player: { uuid: 'u', name: '<i>Ada</i>' } })
    expect(routingView(viewContext(c)).showExpired).toBe(true)
    const w = mount(ExpiredOverlay, { global: { provide: { [viewsKey]: viewsOf(c) } } })
    expect(w.get('[data-test="expired-body"]').text()).toContain('Your Microsoft session for <i>Ada</i> has ended.')
    expect(w.find('i').exists()).toBe(false)
    expect(w.get('img').attributes('src')).toBe('https://mc-heads.net/avatar/%3Ci%3EAda%3C%2Fi%3E/64')
    await w.get('[data-test="expired-sign-in"]').trigger('click')
    await flushPromises()
    expect(c.s).toMatchObject({ screen: 'login', login: 'waiting', expired: false })
    expect(routingView(viewContext(c)).showExpired).toBe(false)
    expect(bridge.commands()).toEqual(['login'])
  })
})
