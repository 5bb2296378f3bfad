import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { createController } from '../controller'
import { fakeBridge, fails, held } from '../../testing/fakeBridge'
import type { MatchRun } from '../state'

const info = { version: '0.1.27', required: false, update: null, website: 'https://svc.example' }
const ver = { minecraft: '1.20.1', forge: '47.2.0', mods: [], rankedEnabled: true }
const steve = { uuid: 'u-1', name: 'Steve' }

function ready(extra: Record<string, unknown> = {}) {
  return fakeBridge({ boot: info, api: ver, install: ver, resume: null, ...extra })
}

beforeEach(() => {
  localStorage.clear()
  localStorage.setItem('vdh.termsAccepted', '1')
})
afterEach(() => {
  delete window.__VDH__
})

describe('start', () => {
  it('asks for the terms first and calls nothing until they are accepted', async () => {
    localStorage.clear()
    const bridge = ready()
    const c = createController()
    await c.start()
    expect(c.s.screen).toBe('terms')
    expect(bridge.calls).toEqual([])
  })

  it.each([
    ['no stored sign-in', null, 'login'],
    ['a stored sign-in', steve, 'app'],
    ['a failing resume', fails('keyring locked'), 'login'],
  ])('walks boot, version, install and resume; %s ends on %s', async (_what, resume, screen) => {
    const bridge = ready({ resume })
    const c = createController()
    await c.start()
    // entering the app starts the main loop's own requests after these
    expect(bridge.commands().slice(0, 4)).toEqual(['boot', 'api', 'install', 'resume'])
    if (screen !== 'app') expect(bridge.commands()).toHaveLength(4)
    expect(bridge.calls[1].args).toEqual({ method: 'GET', path: '/api/launcher/version' })
    expect(bridge.calls[2].args).toEqual({})
    expect(c.s.screen).toBe(screen)
    expect(c.s.login).toBe('idle')
    expect(c.s.loginError).toBe('')
    expect(c.s.info).toEqual(info)
    expect(c.s.boot.failed).toBe(false)
    if (screen === 'app') expect(c.s.player).toEqual(steve)
  })

  it('goes on when the service requires a newer launcher but offers none', async () => {
    const bridge = ready({ boot: { ...info, required: true } })
    const c = createController()
    await c.start()
    expect(bridge.commands()).toEqual(['boot', 'api', 'install', 'resume'])
    expect(c.s.screen).toBe('login')
  })

  it('installs an offered update and stops there; its failure reads as unreachable', async () => {
    const bridge = ready({ boot: { ...info, update: '0.1.28' }, install_update: held() })
    const c = createController()
    const run = c.start()
    await flushPromises()
    expect(c.s.boot.detail).toBe('V0.1.27 → V0.1.28')
    expect(bridge.commands()).toEqual(['boot', 'install_update'])
    bridge.pending('install_update')[0].reject('no update available')
    await run
    expect(bridge.commands()).toEqual(['boot', 'install_update'])
    expect(c.s.boot).toMatchObject({ failed: true, step: 0, detail: "CAN'T REACH VARDENHOLT.NET · NO UPDATE AVAILABLE" })
  })

  it.each([
    ['boot', { boot: fails('error sending request: connection refused') }, ['boot']],
    ['the version request', { api: fails('Service unavailable (503)') }, ['boot', 'api']],
  ])('stops on the boot screen when %s fails', async (_what, answers, commands) => {
    const bridge = ready(answers)
    const c = createController()
    await c.start()
    expect(bridge.commands()).toEqual(commands)
    expect(c.s.screen).toBe('boot')
    expect(c.s.boot.failed).toBe(true)
    expect(c.s.boot.detail).toMatch(/^CAN'T REACH VARDENHOLT\.NET · [A-Z]/)
    expect(c.s.boot.detail).toBe(c.s.boot.detail.toUpperCase())
  })

  it('shows an install failure in capitals, keeps the bar, and forgets the last progress', async () => {
    const bridge = ready({ install: held() })
    const c = createController()
    const run = c.start()
    await flushPromises()
    c.onProgress({ stage: 'assets', done: 30, total: 120 })
    bridge.pending('install')[0].reject('Download failed: https://x/y: 404')
    await run
    expect(c.s.boot).toMatchObject({ failed: true, step: 2, frac: 0.25, repair: false, detail: 'DOWNLOAD FAILED: HTTPS://X/Y: 404' })
    expect(c.s.progress).toBeNull()
    expect(bridge.commands()).not.toContain('resume')
  })

  it('accepting the terms with a storage that refuses writes asks again', async () => {
    localStorage.clear()
    ready()
    const c = createController()
    await c.start()
    const setItem = Storage.prototype.setItem
    Storage.prototype.setItem = () => {
      throw new Error('quota')
    }
    try {
      await c.start()
      expect(c.s.screen).toBe('terms')
    } finally {
      Storage.prototype.setItem = setItem
    }
  })
})

describe('onProgress', () => {
  const cases = [
    { stage: 'java', done: 0, total: 1, step: 1, frac: 0, detail: '0 / 1 FILES' },
    { stage: 'libraries', done: 3, total: 4, step: 2, frac: 0.75, detail: '3 / 4 FILES' },
    { stage: 'assets', done: 1234, total: 56789, step: 2, frac: 1234 / 56789, detail: '1,234 / 56,789 FILES' },
    { stage: 'forge', done: 1, total: 1, step: 3, frac: 1, detail: '1 / 1 FILES' },
    { stage: 'forge libraries', done: 5, total: 20, step: 3, frac: 0.25, detail: '5 / 20 FILES' },
    { stage: 'mods', done: 0, total: 0, step: 4, frac: 0, detail: '0 / 0 FILES' },
  ]
  it.each(cases)('stage $stage moves the boot screen to step $step', ({ stage, done, total, step, frac, detail }) => {
    const c = createController()
    c.s.boot.repair = true
    c.onProgress({ stage, done, total })
    expect(c.s.boot).toEqual({ step, frac, detail, failed: false, repair: true })
    expect(c.s.progress).toEqual({ stage, done, total })
  })

  it.each([
    ['the stage "done"', 'boot', { stage: 'done', done: 1, total: 1 }],
    ['an unknown stage', 'boot', { stage: 'constructor', done: 1, total: 2 }],
    ['another screen', 'app', { stage: 'mods', done: 1, total: 2 }],
  ] as const)('%s leaves the boot screen as it is', (_what, screen, p) => {
    const c = createController()
    c.s.screen = screen
    const before = { ...c.s.boot }
    c.onProgress(p)
    expect(c.s.boot).toEqual(before)
    expect(c.s.progress).toEqual(p)
  })

  it('counts the files of a match start, but not the closing "done"', () => {
    const c = createController()
    c.s.run = { matchId: 'm1', at: 0 } as MatchRun
    c.onProgress({ stage: 'mods', done: 2, total: 9 })
    c.onProgress({ stage: 'done', done: 1, total: 1 })
    expect(c.s.run.files).toBe(9)
  })
})

describe('repair', () => {
  it('re-checks the files and returns to the play tab', async () => {
    const bridge = ready()
    const c = createController()
    c.set({ screen: 'app', tab: 'settings' })
    const run = c.repair()
    expect(c.s.screen).toBe('boot')
    expect(c.s.boot).toMatchObject({ step: 1, frac: 0, detail: 'VERIFYING GAME FILES', repair: true, failed: false })
    await run
    expect(bridge.commands()).toEqual(['install'])
    expect(c.s.screen).toBe('app')
    expect(c.s.tab).toBe('play')
  })

  it('stays failed in repair mode; RETRY repeats only the repair', async () => {
    const bridge = ready({ install: fails('No space left on device (os error 28)') })
    const c = createController()
    await c.repair()
    expect(c.s.screen).toBe('boot')
    expect(c.s.boot).toMatchObject({ failed: true, repair: true, detail: 'NO SPACE LEFT ON DEVICE (OS ERROR 28)' })
    await c.repair()
    expect(bridge.commands()).toEqual(['install', 'install'])
  })
})
