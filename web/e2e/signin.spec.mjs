// Sign-in: the idle, waiting and signed-in cards, cancel, a failure, CONTINUE to the frame.
import assert from 'node:assert/strict'
import { scenario } from './support/harness.mjs'
import { assertFontsLoaded, assertPicturesLoad, text } from './support/checks.mjs'
import { startAnswers, steve, termsAccepted } from './mock/answers.mjs'

const toSignIn = { storage: termsAccepted, answers: startAnswers(), setup: (b) => b.hold('login') }

scenario('signin', toSignIn, async (sc, page) => {
  await page.locator('[data-test="login-idle"]').waitFor()
  await assertFontsLoaded(sc)
  await assertPicturesLoad(sc)
  assert.equal(await page.locator('.login-title').innerText(), 'SIGN IN TO PLAY')
  await sc.shot('idle')

  // waiting, then CANCEL: back to idle without an error line, the window is closed
  await page.click('[data-test="login-sign-in"]')
  await page.locator('[data-test="login-waiting"]').waitFor()
  await page.waitForTimeout(350)
  await sc.shot('waiting')
  await page.click('[data-test="login-cancel"]')
  await page.locator('[data-test="login-idle"]').waitFor()
  await sc.bridge.waitForCall('cancel_login')
  sc.bridge.pending('login')[0].reject('Sign-in cancelled.')
  await sc.settle()
  assert.equal(await page.locator('[data-test="login-error"]').count(), 0)

  // a failure shows its text unchanged, as plain text
  await page.click('[data-test="login-sign-in"]')
  await page.locator('[data-test="login-waiting"]').waitFor()
  const failure = 'Xbox Live sign-in failed: <b>2148916233</b> "no profile"'
  sc.bridge.pending('login')[0].reject(failure)
  await page.locator('[data-test="login-error"]').waitFor()
  assert.equal(await text(page, 'login-error'), failure)
  assert.equal(await page.locator('[data-test="login-error"] b').count(), 0)
  await sc.shot('error')

  // OPEN AGAIN while waiting: the first window's cancellation drops to idle, the second call signs in
  await page.click('[data-test="login-sign-in"]')
  await page.click('[data-test="login-open-again"]')
  await sc.bridge.waitForCall('login', 4)
  const [first, second] = sc.bridge.pending('login')
  first.reject('Sign-in cancelled.')
  await page.locator('[data-test="login-idle"]').waitFor()
  second.resolve(steve)
  await page.locator('[data-test="login-done"]').waitFor()
  assert.equal(await text(page, 'login-name'), 'Steve_Builder')
  assert.equal(await page.locator('.login-head').getAttribute('src'), 'https://mc-heads.net/avatar/Steve_Builder/64')
  await assertPicturesLoad(sc)
  await sc.shot('done')

  await page.click('[data-test="login-continue"]')
  await page.locator('.app').waitFor({ state: 'attached' })
  await sc.shot('frame')
  // (the main loop's own requests follow CONTINUE)
  assert.deepEqual(sc.bridge.commands().filter((c) => c !== 'game_dir').slice(0, 9),
    ['boot', 'api', 'install', 'resume', 'login', 'cancel_login', 'login', 'login', 'login'])
})

scenario('signin-other-account', { ...toSignIn, setup: (b) => b.answer('login', steve) }, async (sc, page) => {
  await page.locator('[data-test="login-idle"]').waitFor()
  await page.click('[data-test="login-sign-in"]')
  await page.locator('[data-test="login-done"]').waitFor()
  await page.click('[data-test="login-other"]')
  await page.locator('[data-test="login-idle"]').waitFor()
  await sc.bridge.waitForCall('cancel_login')
  // signing out also clears the Discord activity
  assert.deepEqual(sc.bridge.commands().filter((c) => c !== 'set_presence').slice(-3), ['login', 'logout', 'cancel_login'])
})

scenario('signin-resumed', { ...toSignIn, answers: { ...toSignIn.answers, resume: steve } }, async (sc, page) => {
  await page.locator('.app').waitFor({ state: 'attached' })
  assert.equal(await page.locator('[data-test="login-screen"]').count(), 0)
})
