import { afterEach, describe, expect, it } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import App from './App.vue'

afterEach(() => {
  delete window.__VDH__
})

function bridgeAnswering(answer: Promise<unknown>) {
  window.__VDH__ = {
    invoke: () => answer,
    listen: () => Promise.resolve(() => {}),
  }
}

describe('App', () => {
  it('shows the game folder that the back end names', async () => {
    bridgeAnswering(Promise.resolve('/home/p/.local/share/net.vardenholt.launcher/game'))
    const wrapper = mount(App)
    await flushPromises()
    expect(wrapper.get('[data-test="boot-line"]').text()).toBe(
      'Game folder: /home/p/.local/share/net.vardenholt.launcher/game',
    )
  })

  it('shows the error text when the command fails', async () => {
    bridgeAnswering(Promise.reject('Permission denied (os error 13)'))
    const wrapper = mount(App)
    await flushPromises()
    const line = wrapper.get('[data-test="boot-line"]')
    expect(line.text()).toBe('Permission denied (os error 13)')
    expect(line.classes()).toContain('failed')
  })
})
