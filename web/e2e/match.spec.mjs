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
    const svc = (sc.svc = new ServiceMock(sc.bridge, options.service))
    try {
      const page = await sc.open()
      await page.waitForSelector('[data-test="home"]')
      // From here on the page's time moves only when the test moves it.
      await page.clock.pauseAt((await page.evaluate(() => Date.now())) + 2000)
      await body(sc, page, svc)
      sc.assertClean()
    } finally {
      await sc.close()
    }
  })
}

// Lets the page's calls reach the stand-in and their answers render (the page clock stands still).
async function settle(sc) {
  await sc.svc.quiet(sc.page)
}

// A screenshot; the paused clock is nudged so that the two frames the harness waits for come.
async function shot(sc, label) {
  // entrance animations run on the real clock
  await sc.page.waitForTimeout(1000)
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

// The page clock moved on for `ms` in steps of `every` ms, each step's calls answered before the
// next, or until `done` holds. A poll's answer then reads the service clock at most a step after
// the page asked, and what the page shows for a few seconds after an event is still up.
async function walk(sc, ms, { every = 250, done = () => false } = {}) {
  for (let left = ms; left > 0 && !done(); left -= every) {
    await sc.tick(Math.min(every, left))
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
  await sc.bridge.waitForCall('plugin:window|hide')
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

// Queued, matched, started and connected, without the dialogs in between.
async function inGame(sc, svc) {
  await svc.queue()
  await svc.findMatch()
  await poll(sc)
  svc.startMatch()
  svc.serverUp()
  await poll(sc)
  await sc.bridge.waitForCall('play', 1)
  await svc.gameStarted()
  await svc.connect()
  await poll(sc, 3)
}

const toast = (page) => page.textContent('[data-test="toast"]')

session('an offer that vanishes while queued, and one the player declined', async (sc, page, svc) => {
  await svc.queue()
  await svc.findMatch()
  await poll(sc)
  svc.dropOffer({ back: true })
  await poll(sc)
  assert.ok(!(await shows(page, 'found')))
  assert.equal(await toast(page), 'A player didn’t accept. You’re back in the queue.')
  assert.ok(await shows(page, 'queue-box'))
  await shot(sc, 'someone-declined')

  await sc.tick(4000)
  const second = await svc.findMatch()
  await poll(sc)
  await page.click('[data-test="decline"]')
  await settle(sc)
  assert.equal(svc.requests('POST', `/api/launcher/offer/${second.id}/decline`).length, 1)
  assert.equal(await toast(page), 'Match declined. You left the queue.')
  await poll(sc)
  assert.equal(await toast(page), 'Match declined. You left the queue.')
  assert.ok(!(await shows(page, 'found')))
  assert.ok(!(await shows(page, 'queue-box')))
  await shot(sc, 'declined')

  // an offer that vanishes with no queue left
  await sc.tick(4000)
  await svc.queue()
  await svc.findMatch()
  await poll(sc)
  svc.dropOffer({ back: false })
  await poll(sc)
  assert.equal(await toast(page), 'You missed the match and left the queue.')
})

session('a refused vote puts the previous choice back', async (sc, page, svc) => {
  await svc.queue()
  const offer = await svc.findMatch()
  await svc.allAccepted()
  await poll(sc)
  await page.click('[data-test="vote-map-canyon"]')
  await poll(sc)
  assert.equal(await page.getAttribute('[data-test="vote-map-canyon"]', 'data-yours'), 'true')
  svc.refuse('POST', `/api/launcher/offer/${offer.id}/vote`, 'vote_closed')
  await page.click('[data-test="vote-map-marsh"]')
  await settle(sc)
  assert.equal(await page.getAttribute('[data-test="vote-map-canyon"]', 'data-yours'), 'true')
  assert.equal(await page.getAttribute('[data-test="vote-map-marsh"]', 'data-yours'), 'false')
  assert.equal(await toast(page), 'vote_closed')
  assert.match(await text(page, 'vote-footer'), /^1 \/ 2 VOTED · WAITING FOR OTHERS$/)
  await shot(sc, 'vote-refused')
})

session('countdowns follow the service clock when the local clock is 5 minutes off', { service: { skew: 5 * 60000 } }, async (sc, page, svc) => {
  await svc.queue()
  await svc.findMatch()
  // 2 s of the 15 s accept phase gone; each poll measures the service clock to within a step
  await walk(sc, 2000)
  const first = parseInt(await text(page, 'found-seconds'), 10)
  assert.ok(first === 13 || first === 14, `${first}`)
  await walk(sc, 3000)
  const ten = parseInt(await text(page, 'found-seconds'), 10)
  assert.ok(ten === 10 || ten === 11, `${ten}`)
  const width = await page.$eval('[data-test="found-bar"]', (e) => e.style.width)
  assert.ok(parseFloat(width) > 60 && parseFloat(width) <= 73.4, width)
  await walk(sc, 6500)
  assert.ok(parseInt(await text(page, 'found-seconds'), 10) <= 5)
  assert.equal(await page.$eval('[data-test="found-seconds"]', (e) => e.style.color), 'rgb(255, 106, 77)')
  await shot(sc, 'found-red')
  await svc.allAccepted({ voteMs: 20000 })
  await poll(sc)
  const vote = parseInt(await text(page, 'vote-seconds'), 10)
  assert.ok(vote >= 18 && vote <= 20, `${vote}`)

  // the rejoin time runs on the local clock: the service's deadline 60 s ahead of its own clock
  // reads as 5 minutes more here (less the poll's 2 s)
  svc.startMatch()
  svc.serverUp()
  await poll(sc)
  await svc.gameStarted()
  await svc.connect()
  await poll(sc, 2)
  await svc.gameExit(1)
  svc.status.match.rejoinDeadline = new Date((await svc.now()) + 60000).toISOString()
  await poll(sc)
  assert.match(await text(page, 'crash-time'), /^5:5[89]$/)
})

session('watchdog: a game whose match left the status is stopped at 130 s, not at 128 s', async (sc, page, svc) => {
  await inGame(sc, svc)
  assert.ok(await shows(page, 'ingame'))
  svc.endMatch()
  await poll(sc)
  for (let i = 0; i < 64; i++) await sc.tick(2000)
  await settle(sc)
  assert.equal(sc.bridge.calls('stop_game').length, 0)
  await poll(sc)
  assert.equal(sc.bridge.calls('stop_game').length, 1)
})

session('watchdog: 129 s after the match left the status the game still runs', async (sc, page, svc) => {
  await inGame(sc, svc)
  svc.endMatch()
  // the answer that first misses the match lands 1 s after its poll
  const gate = svc.holdNext('GET', '/api/launcher/me')
  await sc.tick(2000)
  await settle(sc)
  await sc.tick(1000)
  gate.release()
  await settle(sc)
  for (let i = 0; i < 64; i++) await sc.tick(2000)
  await settle(sc)
  assert.equal(sc.bridge.calls('stop_game').length, 0)
  await poll(sc)
  assert.equal(sc.bridge.calls('stop_game').length, 1)
})

session('session expiry shows the overlay and stops the status poll', async (sc, page, svc) => {
  await poll(sc)
  svc.expire()
  await poll(sc)
  assert.ok(await shows(page, 'expired-overlay'))
  const polls = svc.requests('GET', '/api/launcher/me').length
  await poll(sc, 5)
  assert.equal(svc.requests('GET', '/api/launcher/me').length, polls)
  await shot(sc, 'expired')
})

session('update banner: a required launcher update', { service: { info: { version: '0.1.27', required: true, update: null, website: 'https://vardenholt.test' } } }, async (sc, page, svc) => {
  await poll(sc)
  assert.equal(await text(page, 'banner-title'), 'UPDATE REQUIRED')
  assert.equal(await text(page, 'banner-body'), 'This launcher (V0.1.27) is too old for the network. Restart it to update.')
  assert.match(await text(page, 'play-button'), /UPDATE\s*RESTART TO UPDATE/)
  assert.equal(await text(page, 'files-line'), 'LAUNCHER UPDATE NEEDED')
  await shot(sc, 'banner-required')
  await page.click('[data-test="play-button"]')
  await settle(sc)
  assert.equal(sc.bridge.calls('restart').length, 1)
  assert.equal(svc.requests('POST', '/api/launcher/queue').length, 0)
})

session('update banner: an offered launcher update, and RETRY while the service is down', async (sc, page, svc) => {
  // offered after the start (an update offered at start is installed there): the first check finds it
  svc.info = { ...svc.info, update: '0.1.28' }
  await sc.tick(60000)
  await settle(sc)
  assert.equal(await text(page, 'banner-title'), 'UPDATE AVAILABLE')
  assert.equal(await text(page, 'banner-body'), 'Launcher V0.1.28 is out. Restart the launcher to install it.')
  assert.equal(await text(page, 'play-sub'), 'RESTART TO UPDATE')
  assert.ok(await page.isDisabled('[data-test="play-button"]'))
  await shot(sc, 'banner-launcher')

  svc.goDown()
  await poll(sc)
  assert.equal(await text(page, 'banner-title'), 'SERVERS ARE OFFLINE')
  assert.equal(await text(page, 'status-chip'), 'SERVERS OFFLINE')
  await shot(sc, 'banner-offline')
  const polls = svc.requests('GET', '/api/launcher/me').length
  await page.click('[data-test="banner-action"]')
  await settle(sc)
  assert.equal(await toast(page), 'Checking again…')
  assert.equal(svc.requests('GET', '/api/launcher/me').length, polls + 1)
  assert.equal(sc.bridge.calls('restart').length, 0)
  svc.goUp()
  await poll(sc)
  assert.equal(await text(page, 'banner-title'), 'UPDATE AVAILABLE')
  await page.click('[data-test="banner-action"]')
  await settle(sc)
  assert.equal(sc.bridge.calls('restart').length, 1)
})

session('update banner: new mods while queued leave the queue once and tell why', async (sc, page, svc) => {
  await page.click('[data-test="play-button"]')
  await settle(sc)
  await poll(sc)
  assert.ok(await shows(page, 'queue-box'))
  // the service drops the product's own jar from its list
  svc.version = { ...svc.version, mods: [{ file: 'jei.jar', url: '/mods/jei.jar', sha256: 'c3' }] }
  // the next update check (within 60 s) leaves the queue; its toast lasts 3.2 s
  await walk(sc, 60000, { every: 1000, done: () => svc.requests('DELETE', '/api/launcher/queue').length > 0 })
  assert.equal(svc.requests('DELETE', '/api/launcher/queue').length, 1)
  assert.equal(await toast(page), 'A game update is out. Restart the launcher to install it.')
  await poll(sc)
  assert.equal(await text(page, 'banner-body'), 'A game mod update is out. Restart the launcher to install it.')
  await shot(sc, 'banner-mods')
  // queued again (the service lets it): the next check finds nothing new
  await svc.queue()
  await poll(sc)
  await sc.tick(60000)
  await settle(sc)
  assert.equal(svc.requests('DELETE', '/api/launcher/queue').length, 1)
})

session('update banner: a new version of the own mod names it', async (sc, page, svc) => {
  svc.version = { ...svc.version, mods: [{ file: 'vardenholt-1.4.2.jar', url: '/mods/v.jar', sha256: 'ff' }, svc.version.mods[1]] }
  await sc.tick(60000)
  await settle(sc)
  assert.equal(await text(page, 'banner-body'), 'Vardenholt 1.4.2 is out. Restart the launcher to install it.')
  assert.equal(svc.requests('DELETE', '/api/launcher/queue').length, 0, 'not queued: nothing to leave')

  // the region menu opens upwards, reloads the regions and takes a choice
  const regionLoads = svc.requests('GET', '/api/launcher/regions').length
  await page.click('[data-test="region-button"]')
  await settle(sc)
  assert.ok(await shows(page, 'region-menu'))
  assert.equal(svc.requests('GET', '/api/launcher/regions').length, regionLoads + 1)
  await shot(sc, 'region-menu')
  await page.click('[data-test="region-na"]')
  assert.ok(!(await shows(page, 'region-menu')))
  assert.equal(await page.evaluate(() => localStorage.getItem('vdh.region')), '"na"')
  assert.equal(await page.textContent('.home-region-code'), 'NA')
})
