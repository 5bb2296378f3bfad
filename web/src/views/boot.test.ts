import { afterEach, describe, expect, it } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { createController } from '../store/controller'
import { freshBoot } from '../store/state'
import type { BootProgress } from '../store/state'
import { fakeBridge, fails } from '../testing/fakeBridge'
import { TERMS_PAGE } from '../settings'
import { viewContext } from './context'
import { bootView, termsView } from './boot'

afterEach(() => {
  delete window.__VDH__
  localStorage.clear()
})

function view(boot: Partial<BootProgress>) {
  const c = createController(0)
  c.s.boot = freshBoot(boot)
  const x = viewContext(c)
  return { c, v: { ...bootView(x), ...termsView(x) } }
}

describe('bootView', () => {
  it.each([
    { boot: {}, label: 'Updating launcher… 0%', stepNo: 'STEP 1 / 5', pct: 0, color: '#9a9fc1' },
    { boot: { frac: 0.5 }, label: 'Updating launcher… 50%', stepNo: 'STEP 1 / 5', pct: 10, color: '#9a9fc1' },
    { boot: { step: 1, frac: 0.4 }, label: 'Checking Java… 40%', stepNo: 'STEP 2 / 5', pct: 28, color: '#9a9fc1' },
    { boot: { step: 3, frac: 0.25 }, label: 'Checking Forge… 25%', stepNo: 'STEP 4 / 5', pct: 65, color: '#9a9fc1' },
    { boot: { step: 4, frac: 1 }, label: 'Downloading Vardenholt… 100%', stepNo: 'STEP 5 / 5', pct: 100, color: '#9a9fc1' },
    { boot: { step: 2, frac: 0.333, failed: true }, label: 'SOMETHING WENT WRONG', stepNo: 'STEP 3 / 5', pct: 47, color: '#ff6a4d' },
  ])('$label, $stepNo, bar $pct %', ({ boot, label, stepNo, pct, color }) => {
    const { v } = view(boot)
    expect(v.bootLabel).toBe(label)
    expect(v.bootStepNo).toBe(stepNo)
    expect(v.bootPct).toBe(pct)
    expect(v.bootDetailColor).toBe(color)
    expect(v.bootFailed).toBe(!!boot.failed)
  })

  it.each([
    [false, ['boot']],
    [true, ['install']],
  ])('RETRY in repair mode %s runs %j', async (repair, commands) => {
    localStorage.setItem('vdh.termsAccepted', '1')
    const bridge = fakeBridge({ boot: fails('offline'), install: fails('offline') })
    const { v } = view({ failed: true, repair })
    v.onBootRetry()
    await flushPromises()
    expect(bridge.commands()).toEqual(commands)
  })

  it('opens the terms page, ignoring a failure, and QUIT closes the own window', async () => {
    const bridge = fakeBridge({ open: fails('no opener') })
    const { v } = view({})
    v.onOpenTerms()
    v.onDeclineTerms()
    await flushPromises()
    expect(bridge.calls).toEqual([
      { cmd: 'open', args: { target: TERMS_PAGE } },
      { cmd: 'plugin:window|close', args: {} },
    ])
  })

  it('I ACCEPT stores the acceptance and starts at once', async () => {
    const bridge = fakeBridge({ boot: fails('offline') })
    const { c, v } = view({})
    c.s.screen = 'terms'
    v.onAcceptTerms()
    await flushPromises()
    expect(localStorage.getItem('vdh.termsAccepted')).toBe('1')
    expect(c.s.screen).toBe('boot')
    expect(bridge.commands()).toEqual(['boot'])
  })

  it('an update of unknown size fills half the first step', () => {
    const c = createController(0)
    c.onUpdateProgress({ done: 4096, total: null })
    expect(bootView(viewContext(c)).bootPct).toBe(10)
  })
})
