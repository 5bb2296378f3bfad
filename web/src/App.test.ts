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

  it('draws nothing new while the window is hidden and catches up when it shows again', async () => {
    const setVisibility = (state: 'hidden' | 'visible') => {
      Object.defineProperty(document, 'visibilityState', { value: state, configurable: true })
      document.dispatchEvent(new Event('visibilitychange'))
    }
    const invoke = vi.fn((_command: string, _args?: Record<string, unknown>) => Promise.resolve<unknown>('/game'))
    window.__VDH__ = { invoke, listen: () => Promise.resolve(() => {}) }
    const wrapper = mount(App)
    try {
      await flushPromises()
      setVisibility('hidden')
      await wrapper.find('[data-test="terms-accept"]').trigger('click')
      await flushPromises()
      // The click took effect (the terms are accepted), but the hidden page still shows the terms.
      expect(wrapper.find('[data-test="terms-screen"]').exists()).toBe(true)
      setVisibility('visible')
      await flushPromises()
      expect(wrapper.find('[data-test="terms-screen"]').exists()).toBe(false)
    } finally {
      wrapper.unmount()
      delete (document as { visibilityState?: string }).visibilityState
    }
  })

  it('still renders when the page runs outside the launcher', async () => {
    const wrapper = mount(App)
    await flushPromises()
    expect(wrapper.find('[data-test="terms-screen"]').exists()).toBe(true)
    wrapper.unmount()
  })
})
