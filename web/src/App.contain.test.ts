// A screen that throws while it renders: the error stops at the root, the frame and the other
// tabs go on, and the screen draws again once its data changes.
import { afterEach, expect, it, vi } from 'vitest'
import { defineComponent, h } from 'vue'
import { flushPromises, mount } from '@vue/test-utils'
import App from './App.vue'

vi.mock('./components/LeaderboardScreen.vue', async () => {
  const { useView } = await import('./composables/view')
  const { boardTab } = await import('./views/tabs')
  return {
    default: defineComponent({
      setup() {
        const vm = useView(boardTab)
        return () => {
          if (vm.value.lbRows.length > 0) throw new Error('a row it cannot draw')
          return h('section', { 'data-test': 'board' })
        }
      },
    }),
  }
})

afterEach(() => {
  delete window.__VDH__
  localStorage.clear()
})

it('a screen that fails to render leaves the frame and the other tabs working', async () => {
  localStorage.setItem('vdh.termsAccepted', '1')
  let board: unknown[] = [{ position: 1, uuid: 'u-2', name: 'Ann', points: 10, wins: 1, losses: 0 }]
  const version = { forge: '47.4.0', mods: [], rankedEnabled: true }
  const paths: Record<string, () => unknown> = {
    '/api/launcher/version': () => version,
    '/api/launcher/me': () => ({ player: { uuid: 'u-1', name: 'Steve' }, status: {} }),
    '/api/launcher/leaderboard?limit=100': () => board,
  }
  const commands: Record<string, (args: Record<string, unknown>) => unknown> = {
    boot: () => ({ version: '0.1.27', required: false, update: null, website: 'https://vdh.test' }),
    install: () => version,
    resume: () => ({ uuid: 'u-1', name: 'Steve' }),
    api: (args) => paths[args.path as string]?.() ?? null,
  }
  window.__VDH__ = {
    invoke: (command, args = {}) => Promise.resolve(commands[command]?.(args) ?? null),
    listen: () => Promise.resolve(() => {}),
  }
  const errorHandler = vi.fn()
  vi.spyOn(console, 'warn').mockImplementation(() => {})
  const wrapper = mount(App, { global: { config: { errorHandler } } })
  try {
    await flushPromises()
    expect(wrapper.find('[data-test="home"]').exists()).toBe(true)

    await wrapper.find('[data-test="nav-leaderboard"]').trigger('click')
    await flushPromises()
    expect(wrapper.find('[data-test="board"]').exists()).toBe(false)
    expect(wrapper.find('[data-test="sidebar"]').exists()).toBe(true)
    expect(errorHandler).not.toHaveBeenCalled()

    await wrapper.find('[data-test="nav-play"]').trigger('click')
    await flushPromises()
    expect(wrapper.find('[data-test="home"]').exists()).toBe(true)

    // the next answer holds nothing it fails on: the screen draws again
    board = []
    await wrapper.find('[data-test="nav-leaderboard"]').trigger('click')
    await flushPromises()
    expect(wrapper.find('[data-test="board"]').exists()).toBe(true)
  } finally {
    wrapper.unmount()
    vi.restoreAllMocks()
  }
  // the whole start sequence runs first; on a busy machine that takes a while
}, 30_000)
