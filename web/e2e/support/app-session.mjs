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
    const sc = new Scenario(name, { storage: { ...signedIn, ...(options.storage ?? {}) }, time: options.time, brokenPictures: options.brokenPictures })
    const svc = new ServiceMock(sc.bridge, options.service)
    const tabs = withTabs(svc, options.tabs)
    options.before?.(svc, tabs)
    try {
      const page = await sc.open()
      page.setDefaultTimeout(8000)
      await page.waitForSelector('[data-test="home"]')
      await page.clock.pauseAt((await page.evaluate(() => Date.now())) + 1000)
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

// The page's clock is paused, so this waits on the test's side: bridge answers and renders
// that follow a click arrive within a few round trips.
export async function settle(page) {
  for (let i = 0; i < 4; i++) {
    await new Promise((r) => setTimeout(r, 30))
    await page.evaluate(() => 0)
  }
}

// The next status poll (2 s timer).
export const poll = (sc, times = 1) => run(sc, 2000 * times)

export const text = (page, test) => page.textContent(`[data-test="${test}"]`)
export const shows = (page, test) => page.isVisible(`[data-test="${test}"]`)

export async function openTab(sc, label) {
  await sc.page.click(`[data-test="nav-${label}"]`)
  await settle(sc.page)
}

// The harness waits two animation frames before a screenshot; with the page's clock paused
// those frames come from moving the clock on by a few of them.
// Entrance animations (0.2 to 0.3 s) run on real time, so they are let finish first.
export async function shot(sc, label) {
  await new Promise((r) => setTimeout(r, 350))
  const taken = sc.shot(label)
  await new Promise((r) => setTimeout(r, 30))
  await sc.tick(50)
  return taken
}
