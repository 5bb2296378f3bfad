import { afterEach, describe, expect, it, vi } from 'vitest'
import { AVATAR_SERVICE, SERVICE_BASE, handedSettings, serviceHost } from './settings'

const built = { serviceBase: 'https://built.example', avatarService: 'https://heads.built.example' }

describe('the addresses the shell hands the page', () => {
  it.each([
    ['none (a browser without the shell)', undefined, built],
    ['the back end\'s own', { serviceBase: 'https://127.0.0.1:40123/', avatarService: 'https://127.0.0.1:40123' },
      { serviceBase: 'https://127.0.0.1:40123', avatarService: 'https://127.0.0.1:40123' }],
    ['only one of them', { avatarService: 'https://heads.example//' },
      { serviceBase: 'https://built.example', avatarService: 'https://heads.example' }],
    ['empty texts and other types', { serviceBase: '  ', avatarService: 42 }, built],
    ['not an object', 'https://x.example', built],
  ])('%s', (_, handed, expected) => {
    expect(handedSettings(handed, built)).toEqual(expected)
  })

  afterEach(() => {
    delete (window as { __VDH__?: unknown }).__VDH__
    vi.resetModules()
  })

  it('the page takes them when its script loads: heads and the boot screen\'s host', async () => {
    vi.resetModules()
    Object.defineProperty(window, '__VDH__', {
      value: { settings: { serviceBase: 'https://127.0.0.1:40123', avatarService: 'https://127.0.0.1:40124/' } },
      configurable: true,
    })
    const { avatarUrl } = await import('./views/helpers')
    const { lookupText } = await import('./locale')
    expect(avatarUrl('Ada', 32)).toBe('https://127.0.0.1:40124/avatar/Ada/32')
    expect(lookupText('boot.connecting')).toBe('CONNECTING TO 127.0.0.1')
  }, 30_000)

  it('the build\'s values are those of cmake/settings.cmake', () => {
    expect(SERVICE_BASE).toBe('https://vardenholt.net')
    expect(AVATAR_SERVICE).toBe('https://mc-heads.net')
  })
})

describe('serviceHost', () => {
  it.each([
    ['https://vardenholt.net', 'vardenholt.net'],
    ['https://127.0.0.1:40123', '127.0.0.1'],
    ['https://Play.Example.NET:8443/base/', 'play.example.net'],
    ['https://[::1]:8443', '[::1]'],
    ['not an address:99/x', 'not an address'],
  ])('%s names %s', (base, host) => {
    expect(serviceHost(base)).toBe(host)
  })
})
