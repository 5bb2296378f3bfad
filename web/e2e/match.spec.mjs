// The match road in the browser: queue, offer, vote, the start of the game, the in-game
// panel, a crash with its rejoin, and the result, against the service stand-in.
import assert from 'node:assert/strict'
import { test } from 'node:test'
import { Scenario } from './support/harness.mjs'
import { ServiceMock } from './mock/service.mjs'

const signedIn = { 'vdh.termsAccepted': '1', 'vdh.region': '"eu"', 'vdh.mode': '"ranked"' }

// A fresh page on the app screen with a signed-in player; the service stand-in answers
// everything. The page must stay clean.
function session(name, options, body) {
  if (typeof options === 'function') [options, body] = [{}, options]
  test(name, async () => {
    const sc = new Scenario(name, { storage: { ...signedIn, ...(options.storage ?? {}) }, time: options.time })
    const svc = new ServiceMock(sc.bridge, options.service)
    try {
      const page = await sc.open()
      await page.waitForSelector('[data-test="home"]')
      // From here on the page's time moves only when the test moves it.
      await page.clock.pauseAt((await page.evaluate(() => Date.now())) + 100)
      await body(sc, page, svc)
      sc.assertClean()
    } finally {
      await sc.close()
    }
  })
}

// Lets the page's calls reach the stand-in and their answers render (the page clock stands still).
async function settle(sc) {
  for (let i = 0; i < 3; i++) await sc.page.waitForTimeout(40)
}

// A screenshot; the paused clock is nudged so that the two frames the harness waits for come.
async function shot(sc, label) {
  const taken = sc.shot(label)
  for (let i = 0; i < 4; i++) {
    await sc.page.waitForTimeout(20)
    await sc.tick(20)
  }
  return taken
}

// One status poll: the next 2 s timer tick, then the page's answer rendered.
async function poll(sc, times = 1) {
  for (let i = 0; i < times; i++) {
    await sc.tick(2000)
    await settle(sc)
  }
}

const text = (page, test) => page.textContent(`[data-test="${test}"]`)
const shows = (page, test) => page.isVisible(`[data-test="${test}"]`)

session('match session: queue, offer, vote, start, in game, crash, rejoin, result once', async (sc, page, svc) => {
  await shot(sc, 'home')

  // queue
  await page.click('[data-test="play-button"]')
  await settle(sc)
  await poll(sc)
  assert.ok(await shows(page, 'queue-box'))
  assert.ok(await shows(page, 'queue-card'))
  assert.deepEqual(svc.requests('POST', '/api/launcher/queue')[0].body, { region: 'eu', queue: 'ranked_1v1' })
  await sc.tick(65000)
  assert.match(await text(page, 'queue-time'), /^1:0[67]$/)
  await shot(sc, 'queued')

  // offer
  await svc.findMatch()
  await poll(sc)
  assert.ok(await shows(page, 'found'))
  assert.equal((await sc.plays()).length, 1)
  assert.deepEqual(sc.bridge.calls('plugin:window|request_user_attention').at(-1).args, { value: 'critical' })
  await shot(sc, 'match-found')
  await page.click('[data-test="accept"]')
  await poll(sc)
  assert.ok(await shows(page, 'found-waiting'))
  assert.deepEqual(sc.bridge.calls('plugin:window|request_user_attention').at(-1).args, { value: null })
  await shot(sc, 'match-found-accepted')
  await poll(sc)
  assert.equal((await sc.plays()).length, 1, 'the sound plays once per offer')

  // vote
  await svc.allAccepted({ fog: true })
  await poll(sc)
  assert.ok(await shows(page, 'vote'))
  await page.click('[data-test="vote-map-canyon"]')
  assert.equal(await page.getAttribute('[data-test="vote-map-canyon"]', 'data-yours'), 'true')
  await page.click('[data-test="vote-fog-on"]')
  await poll(sc)
  assert.match(await text(page, 'vote-footer'), /1 \/ 2 VOTED · WAITING FOR OTHERS/)
  await shot(sc, 'vote')

  // match without a server: the starting overlay, a quick installation, no game yet
  svc.startMatch()
  await poll(sc)
  assert.ok(await shows(page, 'starting'))
  assert.deepEqual(sc.bridge.calls('install').at(-1).args, { quick: true })
  assert.equal(sc.bridge.calls('play').length, 0)
  await sc.tick(1000)
  await shot(sc, 'starting-no-server')

  // the server is up: play once with host, port, ranked and the options
  svc.serverUp()
  await poll(sc)
  await poll(sc)
  assert.equal(sc.bridge.calls('play').length, 1)
  assert.deepEqual(sc.bridge.calls('play')[0].args, {
    host: 'mc-eu-7.vardenholt.test', port: 25577, ranked: true,
    opts: { ram: 6, width: 1920, height: 1080, fullscreen: false },
  })
  await shot(sc, 'starting-server-up')

  // the game starts (the window hides) and connects: the in-game panel
  await svc.gameStarted()
  assert.ok(sc.bridge.calls('plugin:window|hide').length >= 1)
  await svc.connect()
  await poll(sc, 3)
  await sc.tick(3000)
  assert.ok(await shows(page, 'ingame'))
  assert.ok(!(await shows(page, 'starting')))
  assert.ok(await shows(page, 'ingame-badge'))
  await shot(sc, 'ingame')

  // the game closes during the running match: the crash dialog
  await svc.gameExit(1)
  await poll(sc)
  assert.ok(await shows(page, 'crash'))
  assert.equal(await text(page, 'crash-title'), 'Minecraft closed during your match')
  assert.match(await text(page, 'crash-body'), /^The match on EU-7 is still running/)
  assert.equal(await text(page, 'crash-time'), '2:58')
  assert.equal(sc.bridge.calls('play').length, 1, 'no new game while the dialog is up')
  await shot(sc, 'crash')

  // REJOIN starts the game again
  await page.click('[data-test="rejoin"]')
  await sc.bridge.waitForCall('play', 2)
  assert.ok(!(await shows(page, 'crash')))
  await sc.tick(300)
  await shot(sc, 'rejoining')
  await svc.gameStarted()
  await svc.connect()
  await poll(sc, 3)

  // the match ends; the game is still running, so the result waits for its exit
  svc.endMatch()
  await poll(sc)
  assert.ok(!(await shows(page, 'post')))
  await svc.gameExit(0)
  await poll(sc)
  assert.ok(await shows(page, 'post'))
  assert.equal(await text(page, 'post-title'), 'VICTORY')
  assert.equal(await text(page, 'post-rp'), '+25 RP')
  await shot(sc, 'result')
  await page.click('[data-test="post-continue"]')
  await poll(sc)
  assert.ok(!(await shows(page, 'post')))

  // not again after a reload
  await page.reload()
  await page.waitForSelector('[data-test="home"]')
  await poll(sc, 2)
  assert.ok(!(await shows(page, 'post')))
  assert.ok(await shows(page, 'home'))
})
