// Start-up: the terms, the boot screen with installation progress, a failure and RETRY, an
// offered update.
import assert from 'node:assert/strict'
import { scenario } from './support/harness.mjs'
import { assertFontsLoaded, assertPicturesLoad, text } from './support/checks.mjs'
import { bootInfo, startAnswers, termsAccepted as accepted } from './mock/answers.mjs'

scenario('terms', { answers: startAnswers() }, async (sc, page) => {
  await page.locator('[data-test="terms-screen"]').waitFor()
  assert.equal(await page.locator('.terms-title').innerText(), 'TERMS OF USE')
  await assertFontsLoaded(sc)
  await assertPicturesLoad(sc)
  await sc.shot('first-start')
  assert.deepEqual(sc.bridge.commands(), ['game_dir'], 'nothing but the game folder before the terms')

  await page.click('[data-test="terms-read"]')
  await page.click('[data-test="terms-decline"]')
  await sc.bridge.waitForCall('plugin:window|close')
  assert.deepEqual(sc.bridge.calls('open').map((c) => c.args), [{ target: 'https://vardenholt.net/terms' }])

  sc.bridge.hold('boot')
  await page.click('[data-test="terms-accept"]')
  await page.locator('[data-test="boot-screen"]').waitFor()
  assert.equal(await page.evaluate(() => localStorage.getItem('vdh.termsAccepted')), '1')
  assert.equal(await text(page, 'boot-detail'), 'CONNECTING TO VARDENHOLT.NET')

  // The next start skips the terms.
  await page.reload()
  await page.locator('[data-test="boot-screen"]').waitFor()
})

// Notes, the moment the terms dialog is first put in the page (before it is drawn), whether the
// faces of its texts have loaded. The page clock stands still, so the page's bound on that wait
// cannot end it on a slow machine: only the faces can.
function firstFrameProbe() {
  new MutationObserver((_changes, observer) => {
    const title = document.querySelector('.terms-title')
    if (!title) return
    observer.disconnect()
    const faces = [title, document.querySelector('.terms-body'), document.querySelector('.terms-accept')].map((el) => {
      const st = getComputedStyle(el)
      return document.fonts.check(`${st.fontWeight} ${st.fontSize} ${st.fontFamily}`, el.textContent.trim())
    })
    window.__vdhFirstFrame = faces
  }).observe(document, { childList: true, subtree: true })
}

scenario('the terms dialog is first drawn in its own fonts', { answers: startAnswers(), init: firstFrameProbe, paused: true }, async (sc, page) => {
  await page.locator('[data-test="terms-screen"]').waitFor()
  assert.deepEqual(await page.evaluate(() => window.__vdhFirstFrame), [true, true, true], 'title, body and button faces ready')
  assert.equal(await page.locator('[data-test="terms-read"]').innerText(), 'READ THE TERMS')
})

scenario('boot', { storage: accepted, answers: startAnswers(), setup: (b) => b.hold('install') }, async (sc, page) => {
  await page.locator('[data-test="boot-screen"]').waitFor()
  await sc.bridge.waitForCall('install')
  assert.deepEqual(sc.bridge.commands().filter((c) => c !== 'game_dir'), ['boot', 'api', 'install'])
  assert.deepEqual(sc.bridge.calls('api')[0].args, { method: 'GET', path: '/api/launcher/version' })
  assert.deepEqual(sc.bridge.calls('install')[0].args, {})
  await assertFontsLoaded(sc)
  await assertPicturesLoad(sc)

  const steps = [
    [{ stage: 'java', done: 0, total: 1 }, 'Checking Java… 0%', 'STEP 2 / 5', '20%', '0 / 1 FILES'],
    [{ stage: 'assets', done: 1234, total: 56789 }, 'Downloading Minecraft 1.20.1… 2%', 'STEP 3 / 5', '40%', '1,234 / 56,789 FILES'],
    [{ stage: 'forge libraries', done: 5, total: 20, downloading: true }, 'Checking Forge… 25%', 'STEP 4 / 5', '65%', '5 / 20 FILES'],
    [{ stage: 'done', done: 1, total: 1 }, 'Checking Forge… 25%', 'STEP 4 / 5', '65%', '5 / 20 FILES'],
  ]
  for (const [payload, label, stepNo, width, detail] of steps) {
    assert.equal(await sc.bridge.emit('progress', payload), 1)
    await page.waitForFunction((l) => document.querySelector('[data-test="boot-label"]').textContent === l, label)
    assert.equal(await text(page, 'boot-step'), stepNo)
    assert.equal(await page.locator('[data-test="boot-fill"]').evaluate((e) => e.style.width), width)
    assert.equal(await text(page, 'boot-detail'), detail)
    if (payload.stage === 'forge libraries') await sc.shot('progress')
  }

  // A failed installation stops with its text in capitals and RETRY.
  sc.bridge.pending('install')[0].reject('Download failed: https://maven.example/forge.jar (404)')
  await page.locator('[data-test="boot-retry"]').waitFor()
  assert.equal(await text(page, 'boot-label'), 'SOMETHING WENT WRONG')
  assert.equal(await text(page, 'boot-detail'), 'DOWNLOAD FAILED: HTTPS://MAVEN.EXAMPLE/FORGE.JAR (404)')
  assert.equal(await page.locator('[data-test="boot-detail"]').evaluate((e) => getComputedStyle(e).color), 'rgb(255, 106, 77)')
  assert.equal(await page.locator('[data-test="boot-fill"]').evaluate((e) => e.style.width), '65%')
  await sc.shot('install-failed')

  // RETRY runs the whole start again and ends on the sign-in screen.
  sc.bridge.release('install')
  await page.click('[data-test="boot-retry"]')
  await page.locator('[data-test="login-idle"]').waitFor()
  assert.deepEqual(sc.bridge.commands().filter((c) => c !== 'game_dir'),
    ['boot', 'api', 'install', 'boot', 'api', 'install', 'resume'])
})

const refused = (b) => b.fail('boot', 'error sending request: connection refused')
scenario('boot-unreachable', { storage: accepted, answers: startAnswers(), setup: refused }, async (sc, page) => {
  await page.locator('[data-test="boot-retry"]').waitFor()
  assert.equal(await text(page, 'boot-detail'), "CAN'T REACH VARDENHOLT.NET · ERROR SENDING REQUEST: CONNECTION REFUSED")
  assert.equal(await text(page, 'boot-step'), 'STEP 1 / 5')
  await sc.shot('failed')
  sc.bridge.answer('boot', bootInfo)
  await page.click('[data-test="boot-retry"]')
  await page.locator('[data-test="login-screen"]').waitFor()
})

const offered = { storage: accepted, answers: startAnswers({ boot: { ...bootInfo, update: '0.1.28' } }),
  setup: (b) => b.hold('install_update') }
scenario('update', offered, async (sc, page) => {
  await sc.bridge.waitForCall('install_update')
  await page.locator('[data-test="boot-screen"]').waitFor()
  assert.equal(await text(page, 'boot-detail'), 'V0.1.27 → V0.1.28')
  const fill = () => page.locator('[data-test="boot-fill"]').evaluate((e) => e.style.width)
  await sc.bridge.emit('update-progress', { done: 3_000_000, total: 4_000_000 })
  await page.waitForFunction(() => document.querySelector('[data-test="boot-label"]').textContent === 'Updating launcher… 75%')
  assert.equal(await fill(), '15%')
  await sc.shot('downloading')
  await sc.bridge.emit('update-progress', { done: 5_000_000, total: null })
  await page.waitForFunction(() => document.querySelector('[data-test="boot-fill"]').style.width === '10%')
  assert.deepEqual(sc.bridge.commands().filter((c) => c !== 'game_dir'), ['boot', 'install_update'])

  sc.bridge.pending('install_update')[0].reject('no update available')
  await page.locator('[data-test="boot-retry"]').waitFor()
  assert.equal(await text(page, 'boot-detail'), "CAN'T REACH VARDENHOLT.NET · NO UPDATE AVAILABLE")
  await sc.shot('update-failed')
})
