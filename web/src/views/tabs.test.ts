import { describe, expect, it, vi } from 'vitest'
import { liveCard, liveView } from './live'
import type { LiveController } from './live'
import { factionRows, historyRow, profileView, streakText, winPct } from './profile'
import { leaderboardView } from './leaderboard'
import { newsLine, newsView } from './news'
import type { NewsController } from './news'
import type { LeaderboardRow, LiveMatch, MatchResult } from '../records'

const NOW = Date.parse('2030-01-01T12:00:00Z')

function liveCtl(locked = false): LiveController & { openTab: ReturnType<typeof vi.fn> } {
  return {
    mapName: (f) => (f === 'canyon' ? 'Red Canyon' : f ?? ''),
    art: (f) => `https://svc.example/${f}.png`,
    needsUpdate: () => locked,
    watchLive: vi.fn(),
    openTab: vi.fn(),
  }
}

function live(over: Partial<LiveMatch> = {}): LiveMatch {
  return {
    matchId: 'm1', map: 'canyon', mode: '2v2', ranked: false, region: 'eu', spectators: 3,
    players: [
      { name: 'A', team: 1, points: 1000 }, { name: 'B', team: 2, points: 1201 },
      { name: 'C', team: 1 }, { name: 'D', team: 2, points: null },
    ],
    startedAt: '2030-01-01T11:55:30Z',
    ...over,
  }
}

describe('live cards', () => {
  it.each([
    { what: 'casual without a maximum', over: {}, footer: 'watch', watching: '3 WATCHING' },
    { what: 'casual and full', over: { maxSpectators: 3 }, footer: 'full', watching: '3 WATCHING / 3' },
    { what: 'casual with room', over: { maxSpectators: 5 }, footer: 'watch', watching: '3 WATCHING / 5' },
    { what: 'ranked, whatever its spectators', over: { ranked: true, spectators: 0 }, footer: 'ranked', watching: '0 WATCHING' },
  ])('$what', ({ over, footer, watching }) => {
    const card = liveCard(liveCtl(), live(over), NOW)
    expect({ footer: card.footer, watching: card.watching }).toEqual({ footer, watching })
  })

  it('splits the teams by the first player and shows the banner line', () => {
    const card = liveCard(liveCtl(), live(), NOW)
    expect([card.sideA.map((p) => p.name), card.sideB.map((p) => p.name)]).toEqual([['A', 'C'], ['B', 'D']])
    expect([card.mapTitle, card.meta, card.time]).toEqual(['RED CANYON', 'CASUAL 2V2 · EU · AVG 1101', '4:30'])
  })

  it.each([
    { what: 'no points', players: [{ name: 'A', team: 1 }], meta: 'RANKED 1V1 · EU · —' },
    { what: 'no start yet', players: [], meta: 'RANKED 1V1 · EU · —' },
  ])('$what', ({ players, meta }) => {
    const card = liveCard(liveCtl(), live({ ranked: true, mode: '1v1', players, startedAt: null }), NOW)
    expect([card.meta, card.time]).toEqual([meta, '0:00'])
  })

  it('WATCH is dimmed while an update is needed', () => {
    const card = liveCard(liveCtl(true), live(), NOW)
    expect([card.watchDisabled, card.watchOpacity]).toEqual([true, '.45'])
  })

  it('counts matches and spectators, and shows the own match', () => {
    const c = liveCtl()
    const m = { mode: '1v1', map: 'canyon', instance: 'eu-7', startedAt: '2030-01-01T11:59:00Z' }
    const v = liveView(c, [live(), live({ matchId: 'm2', spectators: 4 })], m, true, NOW)
    expect([v.liveCount, v.myMatch, v.myMatchMap, v.myMatchTime]).toEqual(['2 MATCHES LIVE · 7 WATCHING', true, 'RED CANYON · EU-7', '1:00'])
    expect(liveView(c, [], m, false, NOW).myMatchTime).toBe('STARTING')
    v.onFocusGame()
    expect(c.openTab).toHaveBeenCalledWith('play')
  })
})

describe('profile', () => {
  it.each([
    [7, 3, '70%'],
    [0, 0, '0%'],
    [1, 2, '33%'],
  ])('%i wins and %i losses: %s', (w, l, pct) => {
    expect(winPct(w, l)).toBe(pct)
  })

  it.each([
    [-2, 'L2'],
    [3, 'W3'],
    [0, '—'],
    [null, '—'],
  ])('streak %s reads %s', (n, text) => {
    expect(streakText(n)).toBe(text)
  })

  it('faction rows in their fixed order, missing ones at zero', () => {
    const rows = factionRows({ factions: [{ faction: 'MONSTERS', games: 4, wins: 3 }] })
    expect(rows.map((r) => [r.name, r.pct, r.line])).toEqual([
      ['VILLAGERS', '0%', '0W · 0L · 0 GAMES'],
      ['MONSTERS', '75%', '3W · 1L · 4 GAMES'],
      ['PIGLINS', '0%', '0W · 0L · 0 GAMES'],
    ])
  })

  const entry = (o: Partial<MatchResult>): MatchResult =>
    ({ matchId: 1, winner: true, ranked: true, mode: '1v1', map: 'canyon', durationSeconds: 754, delta: 25, finishedAt: '2030-01-01T09:00:00Z', faction: 'piglins', ...o }) as MatchResult

  it.each([
    { what: 'ranked win', o: {}, row: ['WIN', '#55ff55', '+25', '#55ff55', 'RANKED 1V1'] },
    { what: 'ranked loss', o: { winner: false, delta: -12 }, row: ['LOSS', '#ff6a4d', '-12', '#ff6a4d', 'RANKED 1V1'] },
    { what: 'voided ranked match', o: { voided: true, delta: 0 }, row: ['VOID', '#8a8fb3', '0', '#ff6a4d', 'RANKED 1V1'] },
    { what: 'casual match', o: { ranked: false, mode: 'ffa_4' }, row: ['WIN', '#55ff55', '—', '#8a8fb3', 'CASUAL FFA 4'] },
  ])('history: $what', ({ o, row }) => {
    const c = { mapName: (f: string | null | undefined) => f ?? '', set: vi.fn() }
    const h = historyRow(c, entry(o), 'Steve', NOW)
    expect([h.result, h.resultColor, h.rp, h.rpColor, h.mode]).toEqual(row)
    expect([h.length, h.when, h.mapHead]).toEqual(['12:34', '3H AGO', '/assets/grunt.png'])
  })

  it('a history row opens that result on the play tab', () => {
    const c = { mapName: (f: string | null | undefined) => f ?? '', set: vi.fn() }
    const e = entry({})
    historyRow(c, e, 'Steve', NOW).onClick()
    expect(c.set).toHaveBeenCalledWith({ tab: 'play', post: e })
  })

  it('a missing profile shows zeros and no history', () => {
    const v = profileView({ mapName: () => '', set: vi.fn() }, {}, null, 'Steve', NOW)
    expect([v.profWins, v.profLosses, v.profPct, v.profStreak, v.history.length]).toEqual(['0', '0', '0%', '—', 0])
  })
})

describe('leaderboard', () => {
  const row = (position: number, uuid: string, mainFaction: string | null, points = 1000): LeaderboardRow =>
    ({ position, uuid, name: uuid.toUpperCase(), mainFaction, points, wins: 7, losses: 3 }) as LeaderboardRow
  const board = [row(1, 'a', 'villagers', 2400), row(2, 'b', 'Monsters'), row(3, 'me', null), row(4, 'c', 'monsters'), row(5, 'd', 'monsters')]

  it.each([
    { filter: 'all', names: ['A', 'B', 'ME', 'C', 'D'] },
    { filter: 'monsters', names: ['B', 'C', 'D'] },
    { filter: 'piglins', names: [] },
  ])('filter $filter', ({ filter, names }) => {
    const v = leaderboardView({ set: vi.fn() }, { board, lbFaction: filter, profile: null, player: { uuid: 'me' }, rankedOn: true })
    expect(v.lbRows.map((r) => r.name)).toEqual(names)
  })

  it('colours places by their order in the filtered list; the own row keeps its place in the whole board', () => {
    const v = leaderboardView({ set: vi.fn() }, {
      board, lbFaction: 'monsters', profile: { factions: [{ faction: 'piglins', games: 1, wins: 1 }] },
      player: { uuid: 'me', points: 12345, wins: 2, losses: 1 }, rankedOn: false,
    })
    expect(v.lbRows.map((r) => [r.position, r.positionColor])).toEqual([['#2', '#fbeb3c'], ['#4', '#cfd3e8'], ['#5', '#dd6003']])
    expect([v.myBoardRank, v.myMain, v.myBoardRating, v.myWinLoss, v.boardVeil]).toEqual(['#3', 'PIGLINS', '12,345', '2 / 1', true])
    expect(v.lbTabs.find((t) => t.id === 'monsters')!.color).toBe('#fef481')
  })

  it('a row reads its rating, record and main faction', () => {
    const v = leaderboardView({ set: vi.fn() }, { board, lbFaction: 'all', profile: null, player: {}, rankedOn: true })
    expect(v.lbRows[0]).toMatchObject({ rating: '2,400', winLoss: '7 / 3', winPct: '70%', main: 'VILLAGERS', mainHead: '/assets/villager.png' })
    expect(v.lbRows[2].main).toBe('—')
    expect(v.myBoardRank).toBe('—')
  })

  it('a filter chip only sets the state', () => {
    const c = { set: vi.fn() }
    leaderboardView(c, { board, lbFaction: 'all', profile: null, player: {}, rankedOn: true }).lbTabs[3].onClick()
    expect(c.set).toHaveBeenCalledWith({ lbFaction: 'piglins' })
  })
})

describe('news rows', () => {
  const ctl = (): NewsController => ({ openLink: vi.fn(() => Promise.reject('no')) })

  it('turns an emoji heading into a bright heading and keeps bullets', () => {
    expect(newsLine('🔥️ Fire update')).toEqual({ text: 'Fire update', color: '#e7e9f5', weight: 600 })
    expect(newsLine('• Lava walls 🔥')).toEqual({ text: '• Lava walls 🔥', color: '#b7bcd6', weight: 400 })
  })

  it('shows four lines of the first entry and two of the others, with READ MORE', () => {
    const news = [
      { version: '1.4.1b', date: '2030-01-01T10:00:00Z', changelog: '# 🔥 Fire\n- a\n- b\n- c\n- d', url: 'https://x/1' },
      { version: '1.4.0', changelog: 'one\ntwo', url: 'https://x/0' },
    ]
    const rows = newsView(ctl(), news, NOW)
    expect(rows.map((r) => [r.version, r.when, r.lines.map((l) => l.text), r.readMore, r.versionColor])).toEqual([
      ['1.4.1B', '2H AGO', ['Fire', '• a', '• b', '• c'], 'READ MORE →', '#fef481'],
      ['1.4.0', '', ['one', 'two'], '', '#e7e9f5'],
    ])
  })

  it('opens a row, ignoring a failure', async () => {
    const c = ctl()
    const news = [{ version: '1', changelog: 'x', url: 'https://x/1' }]
    const first = newsView(c, news, NOW)
    first[0].onClick()
    expect(c.openLink).toHaveBeenCalledWith('https://x/1')
  })
})
