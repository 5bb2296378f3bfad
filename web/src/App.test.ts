import { afterEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import App from './App.vue'

afterEach(() => {
  delete window.__VDH__
  localStorage.clear()
  vi.useRealTimers()
})

describe('App', () => {
  it('starts on the terms screen the first time, listens to the four events and asks for the game folder', async () => {
    vi.useFakeTimers()
    const invoke = vi.fn((_command: string, _args?: Record<string, unknown>) => Promise.resolve<unknown>('/game'))
    const listen = vi.fn((_event: string, _handler: unknown) => Promise.resolve(() => {}))
    window.__VDH__ = { invoke, listen }
    const wrapper = mount(App)
    await flushPromises()
    expect(wrapper.find('[data-test="terms-screen"]').exists()).toBe(true)
    expect(listen.mock.calls.map((call) => call[0])).toEqual(['progress', 'update-progress', 'game-started', 'game-exit'])
    expect(invoke).toHaveBeenCalledWith('game_dir', {})
    wrapper.unmount()
  })

  it('still renders when the page runs outside the launcher', async () => {
    const wrapper = mount(App)
    await flushPromises()
    expect(wrapper.find('[data-test="terms-screen"]').exists()).toBe(true)
    wrapper.unmount()
  })
})
