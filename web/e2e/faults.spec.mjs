// Broken and oversized answers of the service: the frame stays on screen and usable, the
// faulty screen shows its empty state and comes back with the next good answer, and an answer
// with 100,000 of anything draws only what the screen holds.
import assert from 'node:assert/strict'
import { appSession, openTab, poll, run, settle, shot, shows, text } from './support/app-session.mjs'

const boardRow = (i) => ({ position: i + 1, uuid: `u${i}`, name: `P${i}`, mainFaction: 'villagers', points: 2400 - i, wins: 40, losses: 10 })

async function assertFrame(page) {
  assert.ok(await shows(page, 'sidebar'), 'the sidebar is on screen')
  assert.equal(await page.locator('[data-test^="nav-"]').count(), 6)
  assert.match(await text(page, 'files-line'), /READY/)
}

appSession('broken answers keep the frame, and the next good answer mends the screen', {
  tabs: { board: [null, boardRow(0), 'x'] },
  before: (svc) => {
    svc.news = [null, { version: 5, changelog: 5, url: 'https://vardenholt.test/news/5' }]
  },
}, async ({ sc, page, svc, tabs }) => {
  // the news panel draws the one entry that is a record, without its wrong-typed texts
  await assertFrame(page)
  assert.equal(await page.locator('[data-test="news-row"]').count(), 1)

  // the status poll: the player's name and rank as numbers, a result whose players are a text
  Object.assign(svc.player, { name: 5, rank: 7 })
  svc.status.lastResult = { matchId: 'r1', winner: true, ranked: true, mode: '1v1', map: 'canyon', delta: 12, players: 'Bo' }
  await poll(sc)
  await page.waitForSelector('[data-test="post"]')
  await assertFrame(page)
  assert.equal(await page.locator('[data-test="post-card"]').count(), 1)
  assert.equal(await text(page, 'post-title'), 'VICTORY')
  await shot(sc, 'result-broken')
  await page.click('[data-test="post-continue"]')
  Object.assign(svc.player, { name: 'Steve', rank: 'Gold' })
  await poll(sc)
  assert.equal((await page.locator('.home-account-name').textContent()).trim(), 'Steve')

  // a vote whose candidates are a text: no map cards, then the cards with the next poll
  await svc.queue()
  await svc.findMatch()
  await svc.allAccepted()
  svc.status.offer.candidates = 'canyon'
  await poll(sc)
  await page.waitForSelector('[data-test="vote"]')
  assert.equal(await page.locator('[data-test^="vote-map-"]').count(), 0)
  await assertFrame(page)
  await shot(sc, 'vote-broken')
  svc.status.offer.candidates = [{ folder: 'canyon', name: 'Red Canyon' }, { folder: 'marsh' }]
  await poll(sc)
  assert.equal(await page.locator('[data-test^="vote-map-"]').count(), 2)
  svc.dropOffer({ back: false })
  await poll(sc)

  // null rows of the leaderboard are dropped; opening the tab again loads the good list
  await openTab(sc, 'leaderboard')
  await page.waitForSelector('[data-test="board-row"]')
  assert.equal(await page.locator('[data-test="board-row"]').count(), 1)
  await assertFrame(page)
  await shot(sc, 'board-null-rows')
  tabs.board = [boardRow(0), boardRow(1)]
  await openTab(sc, 'profile')
  await openTab(sc, 'leaderboard')
  assert.equal(await page.locator('[data-test="board-row"]').count(), 2)

  // a room whose members are a text: an empty room, then its members at the next lobby poll
  const room = tabs.addRoom({ id: 'L1', code: 'QW12ER', hostUuid: 'uuid-steve', region: 5, members: 'Steve' })
  svc.status.lobby = { id: 'L1' }
  await poll(sc)
  await openTab(sc, 'lobbies')
  await run(sc, 1000)
  await page.waitForSelector('[data-test="lobby-room"]')
  assert.equal(await page.locator('[data-test="room-member"]').count(), 0)
  await assertFrame(page)
  await shot(sc, 'room-broken')
  room.members = [{ uuid: 'uuid-steve', name: 'Steve', team: 0, ready: true }, { uuid: 'uuid-ann', name: 'Ann', team: 1 }]
  await run(sc, 1000)
  assert.equal(await page.locator('[data-test="room-member"]').count(), 2)

  // the frame still works: the sidebar's navigation reaches every tab
  await openTab(sc, 'settings')
  assert.ok(await shows(page, 'settings'))
})

// The page's work on the answers that `act` brings, in ms: from each answer's value until the
// page has handled it and patched the document (the longest one), and the longest JSON parse.
async function pageWork(sc, act) {
  await sc.bridge.takeWork()
  await act()
  const work = await sc.bridge.takeWork()
  const most = (key) => Math.round(Math.max(0, ...work.map((w) => w[key])))
  return { ms: most('ms'), parse: most('parse') }
}

// Far less than the old page took (seconds to minutes for each), far more than a busy machine
// needs for what the screen holds (a few ms): a bound that catches the fault without timing noise.
const GENEROUS_MS = 1000

appSession('100,000 of anything draws what the screen holds', async ({ sc, page, svc, tabs }) => {
  const work = {}

  await svc.queue()
  await svc.findMatch({ players: 100_000 })
  work.offer = await pageWork(sc, async () => {
    await poll(sc)
    await page.waitForSelector('[data-test="found"]')
  })
  assert.ok((await page.locator('.found-pip').count()) <= 16)
  assert.equal(await text(page, 'found-accepted'), '0 / 100000 ACCEPTED')
  await assertFrame(page)
  await shot(sc, 'offer')
  svc.dropOffer({ back: false })
  await poll(sc)

  svc.lobbies = Array.from({ length: 100_000 }, (_, i) => ({ id: `L${i}`, host: `H${i}`, mode: '2v2', players: 1, size: 4, public: true, region: 'eu' }))
  tabs.board = Array.from({ length: 100_000 }, (_, i) => boardRow(i))
  work.lobbies = await pageWork(sc, async () => {
    await openTab(sc, 'lobbies')
    await page.locator('[data-test="lobby-row"]').nth(99).waitFor()
  })
  assert.equal(await page.locator('[data-test="lobby-row"]').count(), 100)

  work.board = await pageWork(sc, async () => {
    await openTab(sc, 'leaderboard')
    await page.locator('[data-test="board-row"]').nth(99).waitFor()
  })
  assert.equal(await page.locator('[data-test="board-row"]').count(), 100)
  await shot(sc, 'board')

  tabs.addRoom({
    id: 'L1', code: 'QW12ER', hostUuid: 'uuid-steve', capacity: 20_000_000,
    members: [{ uuid: 'uuid-steve', name: 'Steve', team: 0, ready: true }],
  })
  svc.status.lobby = { id: 'L1' }
  svc.lobbies = []
  await poll(sc)
  work.room = await pageWork(sc, async () => {
    await openTab(sc, 'lobbies')
    await run(sc, 1000)
    await page.waitForSelector('[data-test="lobby-room"]')
  })
  assert.ok((await page.locator('.room-seat-cell').count()) <= 16)
  assert.ok((await page.locator('.room-row').count()) <= 16)
  assert.match(await text(page, 'room-players'), /1 \/ 20000000/)
  await assertFrame(page)
  await shot(sc, 'room')

  console.log(`page work, ms (and the JSON parse before it): ${Object.entries(work).map(([k, w]) => `${k} ${w.ms} (${w.parse})`).join(', ')}`)
  for (const [k, w] of Object.entries(work)) assert.ok(w.ms < GENEROUS_MS, `${k}: ${w.ms} ms of page work`)
})
