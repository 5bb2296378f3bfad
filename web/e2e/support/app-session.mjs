// A signed-in player on the application screen, the service stand-in with its tabs, and a
// page clock that moves only when the test moves it.
import { test } from 'node:test'
import { Scenario } from './harness.mjs'
import { ServiceMock } from '../mock/service.mjs'
import { withTabs } from '../mock/tabs.mjs'

export const signedIn = { 'vdh.termsAccepted': '1', 'vdh.region': '"eu"', 'vdh.mode': '"casual"' }

export function appSession(name, options, body) {
  if (typeof options === 'function') [options, body] = [{}, options]
  test(name, async () => {
    const sc = new Scenario(name, { storage: { ...signedIn, ...(options.storage ?? {}) }, time: options.time })
    const svc = new ServiceMock(sc.bridge, options.service)
    const tabs = withTabs(svc, options.tabs)
    options.before?.(svc, tabs)
    try {
      const page = await sc.open()
      await page.waitForSelector('[data-test="home"]')
      await page.clock.pauseAt((await page.evaluate(() => Date.now())) + 100)
      await body({ sc, page, svc, tabs })
      sc.assertClean()
    } finally {
      await sc.close()
    }
  })
}

// Lets the page's timers due within ms run, then the answers render.
export async function run(sc, ms) {
  await sc.tick(ms)
  await settle(sc.page)
}

export async function settle(page) {
  for (let i = 0; i < 3; i++) await page.evaluate(() => new Promise((r) => setTimeout(r, 0)))
}

// The next status poll (2 s timer).
export const poll = (sc, times = 1) => run(sc, 2000 * times)

export const text = (page, test) => page.textContent(`[data-test="${test}"]`)
export const shows = (page, test) => page.isVisible(`[data-test="${test}"]`)

export async function openTab(sc, label) {
  await sc.page.click(`[data-test="nav-${label}"]`)
  await settle(sc.page)
}
