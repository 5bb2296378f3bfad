// The settings tab in the browser: choices reaching the game's options and local storage,
// the Discord activity sent once per change, the ladder switch, and moving the game folder.
import assert from 'node:assert/strict'
import { appSession, openTab, poll, settle, shot, text } from './support/app-session.mjs'

const stored = (page, key) => page.evaluate((k) => localStorage.getItem(k), key)

appSession('settings choices reach the play options and local storage', async ({ sc, page, svc }) => {
  await openTab(sc, 'settings')
  await page.waitForSelector('[data-test="pack-mods"]')
  assert.match(await text(page, 'settings-version'), /LAUNCHER V0\.1\.27 · VDH 1\.4\.1/)
  assert.match(await text(page, 'pack-mods'), /3 FILES/)
  assert.match(await text(page, 'pack-shaders'), /1 PACK(?!S)/)
  assert.match(await text(page, 'pack-resourcepacks'), /2 PACKS/)
  assert.equal(await text(page, 'ram-hint'), '6 GB · RECOMMENDED')
  await shot(sc, 'settings')

  await page.click('[data-test="ram-16"]')
  assert.equal(await text(page, 'ram-hint'), 'MORE THAN NEEDED')
  await page.click('[data-test="ram-3"]')
  assert.equal(await text(page, 'ram-hint'), 'TOO LOW · MAY CRASH')
  await page.click('[data-test="ram-8"]')
  await page.click('[data-test="res-1440p"]')
  await page.click('[data-test="switch-fullscreen"]')
  await page.click('[data-test="switch-hide"]')
  await page.click('[data-test="region-na"]')
  assert.deepEqual(
    await Promise.all(['vdh.ram', 'vdh.res', 'vdh.fullscreen', 'vdh.closeOnLaunch', 'vdh.defRegion', 'vdh.region'].map((k) => stored(page, k))),
    ['8', '"2560 × 1440"', 'true', 'false', '"na"', '"na"'],
  )
  await shot(sc, 'settings-changed')

  // the pack folders open inside the game folder
  await page.click('[data-test="pack-shaders"]')
  await settle(page)
  assert.deepEqual(sc.bridge.calls('open').at(-1).args, { target: '/home/steve/.local/share/vdh/game/shaderpacks' })

  // the next game start carries the choices
  await page.click('[data-test="tutorial"]')
  await sc.bridge.waitForCall('play')
  assert.deepEqual(sc.bridge.calls('play')[0].args.opts, { ram: 8, width: 2560, height: 1440, fullscreen: true, tutorial: true })
  // hiding is off: the window stays when the game starts
  await svc.gameStarted()
  await settle(page)
  assert.equal(sc.bridge.calls('plugin:window|hide').length, 0)
})

appSession('Discord activity: once per change, null when switched off and on sign-out', async ({ sc, page, svc }) => {
  const sent = () => sc.bridge.calls('set_presence').map((c) => c.args.status)
  await poll(sc, 3)
  assert.equal(sent().length, 1)
  assert.deepEqual(sent()[0], {
    details: 'In the launcher', state: 'Gold · 1,000 RP', party: null,
    buttons: [['Join our Discord', 'https://discord.gg/vardenholt'], ['Get the launcher', 'https://vardenholt.net/launcher']],
  })
  await svc.queue('ranked_1v1', 'eu')
  await poll(sc, 2)
  assert.deepEqual(sent().map((s) => s?.details), ['In the launcher', 'In queue'])
  assert.equal(sent()[1].state, 'Ranked · EU')

  await openTab(sc, 'settings')
  await page.click('[data-test="switch-presence"]')
  await settle(page)
  assert.equal(sent().length, 3)
  assert.equal(sent()[2], null)
  assert.equal(await stored(page, 'vdh.discordPresence'), 'false')
  svc.status.queue = null
  await poll(sc, 2)
  assert.equal(sent().length, 3, 'nothing goes out while the switch is off')

  await page.click('[data-test="switch-presence"]')
  await settle(page)
  assert.equal(sent().length, 4)
  assert.equal(sent()[3].details, 'In the launcher')

  await page.click('[data-test="sign-out"]')
  await sc.bridge.waitForCall('logout')
  await settle(page)
  assert.equal(sent().length, 5)
  assert.equal(sent()[4], null)
})

appSession('the ladder switch follows the service', async ({ sc, page, svc }) => {
  await openTab(sc, 'settings')
  await page.click('[data-test="switch-ladder"]')
  await settle(page)
  assert.deepEqual(svc.requests('POST', '/api/launcher/settings').map((r) => r.body), [{ optOut: true }])
  await poll(sc)
  assert.equal(svc.player.optOut, true)
  assert.equal(await page.locator('[data-test="switch-ladder"]').evaluate((e) => e.style.getPropertyValue('--switch-knob')), '0px')
})

appSession('moving the game folder', async ({ sc, page, tabs }) => {
  await openTab(sc, 'settings')
  // cancelled folder choice: nothing happens
  tabs.moveTo = null
  await page.click('[data-test="move-dir"]')
  await settle(page)
  assert.equal(await page.isVisible('[data-test="toast"]'), false)
  assert.equal(await text(page, 'game-dir'), '/home/steve/.local/share/vdh/game')

  // a refused move shows why, the folder stays
  tabs.moveTo = new Error('The chosen folder is not empty.')
  await page.click('[data-test="move-dir"]')
  await settle(page)
  assert.equal(await text(page, 'toast'), 'Couldn’t move the game: The chosen folder is not empty.')

  // a move: the new folder, the message, and the files are checked in their new place
  tabs.moveTo = '/mnt/games/vdh/game'
  sc.bridge.hold('move_game')
  await page.click('[data-test="move-dir"]')
  await settle(page)
  assert.equal(await text(page, 'move-dir'), 'MOVING…')
  await shot(sc, 'settings-moving')
  await page.click('[data-test="move-dir"]')
  await settle(page)
  assert.equal(sc.bridge.calls('move_game').length, 3, 'a second click while moving starts nothing')
  const [move] = sc.bridge.pending('move_game')
  sc.bridge.release('move_game')
  move.resolve('/mnt/games/vdh/game')
  await sc.bridge.waitForCall('install', 2)
  await settle(page)
  assert.equal(await text(page, 'toast'), 'Game moved. Checking the files…')
  // the repair ends on the play tab; the settings show the new folder
  await page.waitForSelector('[data-test="home"]')
  await openTab(sc, 'settings')
  assert.equal(await text(page, 'game-dir'), '/mnt/games/vdh/game')
})

// Each switch row toggles from its name, its ON/OFF word or its track, and tells assistive
// technology its name and state; the language row shows why the choice is locked.
appSession('settings switches by name and state, the language hint, a long game folder', {
  before: (svc) => svc.bridge.answer('game_dir', '/home/steve-with-a-long-name/.local/share/launchers/vardenholt/installations/main/game'),
}, async ({ sc, page }) => {
  await openTab(sc, 'settings')
  const full = page.getByRole('switch', { name: 'Fullscreen' })
  assert.equal(await full.getAttribute('aria-checked'), 'false')
  await page.click('[data-test="switch-fullscreen-name"] .settings-name')
  await settle(page)
  assert.equal(await stored(page, 'vdh.fullscreen'), 'true')
  assert.equal(await full.getAttribute('aria-checked'), 'true')
  assert.equal(await text(page, 'switch-fullscreen-state'), 'ON')
  await page.click('[data-test="switch-fullscreen-state"]')
  await settle(page)
  assert.equal(await stored(page, 'vdh.fullscreen'), 'false')
  // a hint line belongs to its row too; the track still works
  await page.click('[data-test="switch-hide-name"] .settings-hint')
  await settle(page)
  assert.equal(await stored(page, 'vdh.closeOnLaunch'), 'false')
  await page.click('[data-test="switch-hide"]')
  await settle(page)
  assert.equal(await stored(page, 'vdh.closeOnLaunch'), 'true')
  for (const name of ['Hide launcher while playing', 'Show my activity on Discord', 'Show me on the ladder'])
    assert.equal(await page.getByRole('switch', { name }).getAttribute('aria-checked'), 'true', name)

  assert.equal(await text(page, 'language-hint'), 'More languages are coming.')
  await page.locator('[data-test="repair"]').scrollIntoViewIfNeeded()
  await shot(sc, 'settings-language')
  await page.locator('[data-test="settings"]').evaluate((e) => { e.scrollTop = 0 })

  // the folder's end is on screen; the whole path shows on hover
  const dir = page.locator('[data-test="game-dir"]')
  assert.equal(await dir.getAttribute('title'), '/home/steve-with-a-long-name/.local/share/launchers/vardenholt/installations/main/game')
  const ends = await dir.evaluate((box) => {
    const node = box.querySelector('bdi').firstChild
    const range = document.createRange()
    range.setStart(node, node.length - 4)
    range.setEnd(node, node.length)
    const end = range.getBoundingClientRect()
    const outer = box.getBoundingClientRect()
    return { cut: box.scrollWidth > box.clientWidth, inside: end.left >= outer.left && end.right <= outer.right }
  })
  assert.deepEqual(ends, { cut: true, inside: true })
  await shot(sc, 'settings-long-folder')
})
