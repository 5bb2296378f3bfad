// Lobbies in the browser: the list, join by code on both paths, the create dialog, the room
// with the host's size and map changes, the map picker, the copied code, the start and leaving.
import assert from 'node:assert/strict'
import { appSession, openTab, poll, run, settle, shot, shows, text } from './support/app-session.mjs'

const listed = [
  { id: 'L7', host: 'Ann', map: 'canyon', mode: '2v2', fogOfWar: true, players: 3, size: 4, public: true, region: 'eu' },
  { id: 'L8', host: 'Bob', map: null, mode: '1v1', fogOfWar: false, players: 1, size: 2, public: false, region: 'na' },
  { id: 'L9', host: 'Cy', map: 'peaks', mode: 'ffa_4', fogOfWar: false, players: 4, size: 4, public: true, region: 'eu' },
]

appSession('lobby list and join by code on both paths', {
  service: { lobbies: listed },
  before: (svc, tabs) => {
    svc.p2p = [{ hostName: 'Pia', players: 2 }]
    tabs.addRoom({ id: 'L7', code: 'ZX98CV', hostUuid: 'uuid-ann', members: [{ uuid: 'uuid-ann', name: 'Ann', team: 0, ready: true }] })
    tabs.p2pCodes.NETW0RK1 = { type: 'network', code: 'ZX98CV' }
    tabs.p2pCodes.PEER1234 = { type: 'p2p', code: 'PEER1234' }
  },
}, async ({ sc, page, svc }) => {
  await openTab(sc, 'lobbies')
  await page.waitForSelector('[data-test="lobby-row"]')
  assert.equal(await page.locator('[data-test="lobby-row"]').count(), 4)
  assert.match(await text(page, 'lobbies-region'), /EU · 38 MS\.$/)
  await shot(sc, 'list')

  // a private row points at the code box
  await page.locator('[data-test="lobby-row"]').nth(1).click()
  assert.equal(await page.evaluate(() => document.activeElement?.id), 'lobby-code')
  assert.equal(await text(page, 'toast'), 'Private lobby. Enter its code to join.')

  // the code box keeps letters and digits, at most 8
  await page.fill('[data-test="lobby-code"]', 'pe-er 12')
  assert.equal(await page.inputValue('[data-test="lobby-code"]'), 'PEER12')
  await page.fill('[data-test="lobby-code"]', 'peer1234x')
  assert.equal(await page.inputValue('[data-test="lobby-code"]'), 'PEER1234')
  await page.fill('[data-test="lobby-code"]', 'abc1234')
  assert.ok(await page.isDisabled('[data-test="join-code"]'))

  // an unknown 8-character code
  await page.fill('[data-test="lobby-code"]', 'NOPE0000')
  await page.click('[data-test="join-code"]')
  await settle(page)
  assert.equal(await text(page, 'toast'), 'No game with that code.')

  // a peer-to-peer code starts the game joined to it
  await page.fill('[data-test="lobby-code"]', 'peer1234')
  await page.click('[data-test="join-code"]')
  await sc.bridge.waitForCall('play')
  assert.equal(sc.bridge.calls('play')[0].args.join, 'PEER1234')
  assert.equal(await page.inputValue('[data-test="lobby-code"]'), '')
  await svc.gameStarted()
  await svc.gameExit(0)
  await settle(page)

  // an 8-character code of a lobby on the service joins that lobby
  await page.fill('[data-test="lobby-code"]', 'NETW0RK1')
  await page.click('[data-test="join-code"]')
  await page.waitForSelector('[data-test="lobby-room"]')
  assert.deepEqual(svc.requests('POST', '/api/launcher/lobbies/join').at(-1).body, { code: 'ZX98CV' })
  assert.equal(await text(page, 'room-code'), 'ZX98CV')
  await page.click('[data-test="room-leave"]')
  await settle(page)

  // a 6-character code joins directly
  await poll(sc)
  await page.fill('[data-test="lobby-code"]', 'zx98cv')
  await page.click('[data-test="join-code"]')
  await page.waitForSelector('[data-test="lobby-room"]')
  assert.deepEqual(svc.requests('POST', '/api/launcher/lobbies/join').at(-1).body, { code: 'ZX98CV' })
  assert.equal(svc.requests('GET').filter((r) => r.path.startsWith('/api/p2p/') && r.path !== '/api/p2p/list').length, 3)
  await shot(sc, 'room-member')
})

const maps = [
  { folder: 'canyon', name: 'Red Canyon', image: '/maps/canyon.png', modes: ['1v1', '2v2'] },
  { folder: 'ring', name: 'Iron Ring', image: '/maps/ring.png', modes: ['2v2', 'ffa_4'] },
  { folder: 'dunes', name: 'Ash Dunes', modes: ['2v2'] },
]

appSession('creating a lobby and running the room as its host', { service: { maps } }, async ({ sc, page, svc, tabs }) => {
  await openTab(sc, 'lobbies')
  await page.click('[data-test="create-lobby"]')
  await page.waitForSelector('[data-test="create-dialog"]')
  await shot(sc, 'create-dialog')
  await page.click('[data-test="create-server"] button')
  await page.waitForSelector('[data-test="lobby-room"]')
  assert.deepEqual(svc.requests('POST', '/api/launcher/lobbies')[0].body, { region: 'eu' })
  assert.equal(await shows(page, 'create-dialog'), false)

  // copy: COPIED for 1.5 s
  await page.click('[data-test="room-copy"]')
  assert.match(await text(page, 'room-copy'), /COPIED/)
  await run(sc, 1400)
  assert.match(await text(page, 'room-copy'), /COPIED/)
  await run(sc, 200)
  assert.match(await text(page, 'room-copy'), /COPY/)

  // no map yet: the picker, a map with one 2v2 mode picks at once
  assert.match(await text(page, 'room-start'), /START\s*NEED 1 MORE/)
  await page.click('[data-test="room-pick-map"]')
  await page.waitForSelector('[data-test="map-picker"]')
  await shot(sc, 'map-picker')
  await page.click('[data-test="pick-dunes"]')
  await settle(page)
  assert.equal(await shows(page, 'map-picker'), false)
  const settings = () => svc.requests('POST').filter((r) => r.path.endsWith('/settings')).map((r) => r.body)
  assert.deepEqual(settings(), [{ map: 'dunes', mode: '2v2' }])

  // a map with two fitting modes needs the mode chip and USE MAP
  await page.click('[data-test="room-pick-map"]')
  await page.click('[data-test="pick-random"]')
  assert.ok(await shows(page, 'pick-bar'))
  // the lobby's own mode fits the random map, so it stays picked
  assert.match(await text(page, 'pick-bar'), /RANDOM MAP · 2V2/)
  await page.click('[data-test="pick-ring"]')
  await page.click('[data-test="pick-mode-ffa_4"]')
  assert.match(await text(page, 'pick-bar'), /IRON RING · FFA 4/)
  await page.click('[data-test="pick-random"]')
  assert.match(await text(page, 'pick-bar'), /RANDOM MAP · FFA 4/)
  await page.click('[data-test="pick-mode-2v2"]')
  await shot(sc, 'map-picker-modes')
  await page.click('[data-test="use-map"]')
  await settle(page)
  assert.deepEqual(settings().at(-1), { map: 'random', mode: '2v2' })

  // sizes: with the random map only the mode goes out; a 2v2-only map is dropped for 3v3
  await page.click('[data-test="size-3V3"]')
  await settle(page)
  assert.deepEqual(settings().at(-1), { mode: '3v3' })
  await page.click('[data-test="size-2V2"]')
  await settle(page)
  await page.click('[data-test="room-pick-map"]')
  await page.click('[data-test="pick-dunes"]')
  await settle(page)
  await page.click('[data-test="size-3V3"]')
  await settle(page)
  assert.deepEqual(settings().at(-1), { mode: '3v3', map: null })
  assert.equal(await text(page, 'toast'), 'Ash Dunes doesn’t support 6 players. Pick a new map.')
  await page.click('[data-test="size-2V2"]')
  await settle(page)
  await page.click('[data-test="room-pick-map"]')
  await page.click('[data-test="pick-canyon"]')
  await settle(page)

  // another player joins and readies: START opens
  tabs.join('uuid-alex', 'Alex')
  await run(sc, 1000)
  assert.match(await text(page, 'room-start'), /1 NOT READY/)
  tabs.room().members[1].ready = true
  await run(sc, 1000)
  assert.match(await text(page, 'room-start'), /START\s*EVERYONE IS READY/)
  assert.equal(await page.isDisabled('[data-test="room-start"]'), false)
  await shot(sc, 'room-host')

  // the host starts: the countdown runs on the service's clock
  await page.click('[data-test="room-start"]')
  await sc.bridge.waitForCall('boot', 2)
  await settle(page)
  await page.waitForSelector('[data-test="room-countdown"]')
  assert.match(await text(page, "room-countdown"), /Starting in [56]…/)
  assert.ok(await page.isDisabled('[data-test="room-start"]'))
  await shot(sc, 'room-countdown')
  await page.click('[data-test="room-cancel"]')
  await settle(page)
  assert.equal(await shows(page, 'room-countdown'), false)

  // leaving as the host names the new host
  await page.click('[data-test="room-leave"]')
  await settle(page)
  assert.equal(await text(page, 'toast'), 'You left. Alex is the new host.')
  await page.waitForSelector('[data-test="lobbies"]')
})

appSession('a wrong local clock does not change the lobby countdown', { service: { skew: 300_000 } }, async ({ sc, page, svc, tabs }) => {
  const room = tabs.addRoom({ id: 'L5', code: 'CLK123', hostUuid: 'uuid-ann', map: 'canyon',
    members: [{ uuid: 'uuid-ann', name: 'Ann', team: 0, ready: true }] })
  await openTab(sc, 'lobbies')
  await page.fill('[data-test="lobby-code"]', 'CLK123')
  await page.click('[data-test="join-code"]')
  await page.waitForSelector('[data-test="lobby-room"]')
  room.startAt = svc.iso((await svc.now()) + 8000)
  await poll(sc)
  assert.match(await text(page, 'room-countdown'), /Starting in [67]…/)
  await run(sc, 3000)
  assert.match(await text(page, 'room-countdown'), /Starting in [34]…/)
  await page.click('[data-test="room-ready"]')
  await settle(page)
  assert.deepEqual(svc.requests('POST', '/api/launcher/lobbies/L5/ready')[0].body, { ready: true })
})
