// Live games with WATCH, the profile, and the leaderboard with its filter and veil.
import assert from 'node:assert/strict'
import { appSession, openTab, poll, run, settle, shot, shows, text } from './support/app-session.mjs'

const live = () => [
  { matchId: 'm21', map: 'canyon', mode: '2v2', ranked: false, region: 'eu', spectators: 3, startedAt: '2026-05-04T17:52:30Z',
    players: [{ name: 'Ann', team: 1, points: 1200 }, { name: 'Bo', team: 1, points: 1000 }, { name: 'Cy', team: 2 }, { name: 'Di', team: 2, points: 1150 }] },
  { matchId: 'm22', map: 'peaks', mode: '1v1', ranked: false, region: 'na', spectators: 4, maxSpectators: 4, startedAt: '2026-05-04T17:58:00Z',
    players: [{ name: 'Eve', team: 1 }, { name: 'Fox', team: 2 }] },
  { matchId: 'm23', map: 'marsh', mode: '1v1', ranked: true, region: 'eu', spectators: 0,
    players: [{ name: 'Gus', team: 1, points: 1400 }, { name: 'Hal', team: 2, points: 1390 }] },
]

const board = [
  { position: 1, uuid: 'u1', name: 'Ann', mainFaction: 'villagers', points: 2400, wins: 40, losses: 10 },
  { position: 2, uuid: 'u2', name: 'Bo', mainFaction: 'monsters', points: 2210, wins: 30, losses: 12 },
  { position: 3, uuid: 'uuid-steve', name: 'Steve', mainFaction: 'piglins', points: 1000, wins: 12, losses: 9 },
  { position: 4, uuid: 'u4', name: 'Cy', mainFaction: 'Monsters', points: 1900, wins: 22, losses: 20 },
]

const profile = {
  factions: [{ faction: 'villagers', games: 10, wins: 7 }, { faction: 'MONSTERS', games: 8, wins: 3 }],
  currentStreak: -2,
  history: [
    { matchId: 'h1', winner: true, ranked: true, mode: '1v1', map: 'canyon', durationSeconds: 754, delta: 25, faction: 'villagers', finishedAt: '2026-05-04T15:00:00Z' },
    { matchId: 'h2', winner: false, ranked: false, mode: '2v2', map: 'dunes', durationSeconds: 1203, faction: 'monsters', finishedAt: '2026-05-03T12:00:00Z' },
    { matchId: 'h3', winner: false, ranked: true, voided: true, mode: '1v1', map: 'peaks', durationSeconds: 60, delta: -3, faction: 'piglins', finishedAt: '2026-04-28T12:00:00Z' },
  ],
}

appSession('live games and WATCH on a live match', { service: { live: live() } }, async ({ sc, page, svc }) => {
  await openTab(sc, 'live')
  await page.waitForSelector('[data-test="live-card"]')
  assert.equal(await text(page, 'live-count'), '3 MATCHES LIVE · 7 WATCHING')
  const cards = page.locator('[data-test="live-card"]')
  assert.match(await cards.nth(0).textContent(), /CASUAL 2V2 · EU · AVG 1117/)
  assert.match(await cards.nth(1).textContent(), /4 WATCHING \/ 4\s*FULL/)
  assert.match(await cards.nth(2).textContent(), /NO SPECTATORS/)
  await shot(sc, 'live')

  await cards.nth(0).locator('[data-test="live-watch"]').click()
  await settle(page)
  assert.equal(svc.requests('POST', '/api/launcher/live/m21/watch').length, 1)
  assert.equal(await text(page, 'toast'), 'Opening Red Canyon as spectator…')
  // the service then reports the match as watched and the match start runs the game
  await poll(sc)
  await sc.bridge.waitForCall('play')
  assert.ok(await shows(page, 'live-mine'))
  await shot(sc, 'live-watching')
})

appSession('profile with factions and history', { tabs: { profile } }, async ({ sc, page }) => {
  await openTab(sc, 'profile')
  await page.waitForSelector('[data-test="history-row"]')
  assert.deepEqual(
    [await text(page, 'prof-wins'), await text(page, 'prof-losses'), await text(page, 'prof-pct'), await text(page, 'prof-streak')],
    ['12', '9', '57%', 'L2'],
  )
  assert.match(await page.locator('[data-test="profile-faction"]').nth(1).textContent(), /MONSTERS\s*38%.*3W · 5L · 8 GAMES/)
  const rows = page.locator('[data-test="history-row"]')
  assert.match(await rows.nth(2).textContent(), /VOID.*-3/)
  await shot(sc, 'profile')
  // a history row shows that match's result on the play tab
  await rows.nth(0).click()
  await settle(page)
  assert.equal(await shows(page, 'profile'), false)
})

appSession('leaderboard filter, own row and the veil', { tabs: { board, profile } }, async ({ sc, page, svc }) => {
  await openTab(sc, 'leaderboard')
  await page.waitForSelector('[data-test="board-row"]')
  assert.equal(await page.locator('[data-test="board-row"]').count(), 4)
  await shot(sc, 'leaderboard')
  await page.click('[data-test="board-filter-monsters"]')
  const rows = page.locator('[data-test="board-row"]')
  assert.equal(await rows.count(), 2)
  assert.match(await rows.nth(0).textContent(), /#2\s*Bo/)
  assert.equal(await rows.nth(0).locator('.board-pos').evaluate((e) => getComputedStyle(e).color), 'rgb(251, 235, 60)')
  assert.match(await text(page, 'board-mine'), /#3.*PIGLINS.*1,000.*12 \/ 9.*57%/)
  assert.equal(svc.requests('GET', '/api/launcher/leaderboard?limit=100').length, 1, 'the filter sends nothing')
  await shot(sc, 'leaderboard-monsters')
})

// A full answer of 100 rows: the rows scroll inside the table and the own row stays under it.
const fullBoard = Array.from({ length: 100 }, (_, i) => ({
  position: i + 1, uuid: i === 41 ? 'uuid-steve' : `u${i}`, name: i === 41 ? 'Steve' : `Player${i + 1}`,
  mainFaction: ['villagers', 'monsters', 'piglins'][i % 3], points: 3000 - i * 10, wins: 50 - (i % 40), losses: 10 + (i % 20),
}))

appSession('the own leaderboard row stays under a table of 100 rows', { tabs: { board: fullBoard, profile } }, async ({ sc, page }) => {
  await openTab(sc, 'leaderboard')
  await page.waitForSelector('[data-test="board-row"]')
  assert.equal(await page.locator('[data-test="board-row"]').count(), 100)
  const boxes = () => page.evaluate(() => {
    const box = (sel) => {
      const r = document.querySelector(sel).getBoundingClientRect()
      return { top: r.top, bottom: r.bottom }
    }
    return { table: box('.board-table').bottom, mine: box('[data-test="board-mine"]'), rows: box('[data-test="board-rows"]') }
  })
  const before = await boxes()
  assert.ok(before.mine.bottom <= 820, `own row ends at ${before.mine.bottom} px, below the window`)
  assert.ok(before.mine.top >= before.table && before.mine.top - before.table <= 20, 'own row right under the table')
  assert.match(await text(page, 'board-mine'), /#42.*PIGLINS/)
  await shot(sc, 'leaderboard-full')
  // the rows scroll, the own row does not move
  await page.locator('[data-test="board-rows"]').evaluate((e) => { e.scrollTop = e.scrollHeight })
  await settle(page)
  const last = await page.locator('[data-test="board-row"]').last().boundingBox()
  assert.ok(last.y + last.height <= before.rows.bottom + 1, 'the last row can be scrolled into view')
  assert.deepEqual((await boxes()).mine, before.mine)
  await shot(sc, 'leaderboard-full-scrolled')
})

appSession('the ladder veil while ranked play is closed', {
  tabs: { board },
  before: (svc) => { svc.version.rankedEnabled = false },
}, async ({ sc, page }) => {
  await openTab(sc, 'leaderboard')
  await page.waitForSelector('[data-test="board-veil"]')
  assert.match(await text(page, 'board-veil'), /COMING LATER\s*RANKED LADDER/)
  await shot(sc, 'leaderboard-veil')
})

appSession('patch notes on the play screen', async ({ sc, page }) => {
  const row = page.locator('[data-test="news-row"]').first()
  await row.waitFor()
  const lines = page.locator('[data-test="news-row"] .news-line')
  assert.deepEqual(await lines.allTextContents(), ['Fire update', '• Lava walls', '• Faster sheep'])
  assert.equal(await lines.first().evaluate((e) => getComputedStyle(e).fontWeight), '600')
  await shot(sc, 'home-news')
  await row.click()
  await settle(page)
  assert.deepEqual(sc.bridge.calls('open').at(-1).args, { target: 'https://vardenholt.test/news/141' })
})

// The page's policy admits https pictures only: from a service on http the map pictures show
// the placeholder, and nothing is blocked.
appSession('map pictures from an http service show the placeholder', {
  service: { info: { version: '0.1.27', required: false, update: null, website: 'http://vardenholt.test' }, live: live().slice(0, 1) },
}, async ({ sc, page }) => {
  await openTab(sc, 'live')
  await page.waitForSelector('[data-test="live-card"]')
  const picture = await page.locator('[data-test="live-card"] .backdrop').evaluate((e) => e.style.getPropertyValue('--backdrop-image'))
  assert.match(picture, /^url\("data:image\/svg\+xml,/)
  await run(sc, 500)
  assert.deepEqual(sc.problems.filter((p) => p.kind === 'csp'), [])
})

// The avatar service is down: every head shows the page's placeholder, not a broken picture.
appSession('heads that do not load show the placeholder', { brokenPictures: true, tabs: { board, profile } }, async ({ sc, page }) => {
  const heads = () => page.evaluate(async () => {
    const imgs = [...document.querySelectorAll('img.head')]
    await Promise.all(imgs.map((i) => i.decode().catch(() => {})))
    return imgs.map((i) => ({ drawn: i.complete && i.naturalWidth > 0, placeholder: i.src.startsWith('data:image/svg+xml,') }))
  })
  const check = async (where, count) => {
    const shown = await heads()
    assert.ok(shown.length >= count, `${where}: ${shown.length} heads`)
    assert.deepEqual(shown.filter((h) => !h.drawn), [], `${where}: every head is drawn`)
    return shown
  }
  await page.waitForFunction(() => document.querySelector('img.head')?.src.startsWith('data:'))
  assert.deepEqual(await check('home', 1), [{ drawn: true, placeholder: true }])
  await shot(sc, 'home-no-heads')
  await openTab(sc, 'leaderboard')
  await page.waitForSelector('[data-test="board-row"]')
  await page.waitForFunction(() => document.querySelectorAll('img.head[src^="data:"]').length >= 5)
  const board = await check('leaderboard', 9)
  // faction pictures are the page's own and load; player heads are placeholders
  assert.equal(board.filter((h) => h.placeholder).length, 5)
  await shot(sc, 'leaderboard-no-heads')
  await openTab(sc, 'settings')
  await page.waitForFunction(() => document.querySelector('.settings-account img.head')?.src.startsWith('data:'))
  await check('settings', 1)
  await shot(sc, 'settings-no-heads')
})
