import { afterEach, describe, expect, it, vi } from 'vitest'
import { appWindow, invoke, listen } from './ipc'

function stubBridge() {
  const bridge = {
    invoke: vi.fn((_command: string, _args?: Record<string, unknown>) => Promise.resolve<unknown>('ok')),
    listen: vi.fn(() => Promise.resolve(() => {})),
  }
  window.__VDH__ = bridge
  return bridge
}

afterEach(() => {
  delete window.__VDH__
})

describe('ipc', () => {
  it('rejects with a text when the page runs outside the launcher', async () => {
    await expect(invoke('game_dir')).rejects.toBe('the launcher back end is not available')
    await expect(listen('progress', () => {})).rejects.toBe('the launcher back end is not available')
  })

  it('sends the command with an argument object, empty when none is given', async () => {
    const bridge = stubBridge()
    await expect(invoke('game_dir')).resolves.toBe('ok')
    await invoke('open', { target: 'https://example.invalid/' })
    expect(bridge.invoke.mock.calls).toEqual([
      ['game_dir', {}],
      ['open', { target: 'https://example.invalid/' }],
    ])
  })

  it('maps the window operations to their bridge names', async () => {
    const bridge = stubBridge()
    await appWindow.hide()
    await appWindow.show()
    await appWindow.setFocus()
    await appWindow.requestUserAttention('critical')
    await appWindow.requestUserAttention(null)
    await appWindow.close()
    expect(bridge.invoke.mock.calls).toEqual([
      ['plugin:window|hide', {}],
      ['plugin:window|show', {}],
      ['plugin:window|set_focus', {}],
      ['plugin:window|request_user_attention', { value: 'critical' }],
      ['plugin:window|request_user_attention', { value: null }],
      ['plugin:window|close', {}],
    ])
  })
})
