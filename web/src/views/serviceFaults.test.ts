// Broken and oversized service answers, sent one at a time through the page's own loads: the
// view model still builds with the frame in place, the faulty part shows its empty state, and
// the next good answer brings it back.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { createController } from '../store/controller'
import type { AppController } from '../store/controller'
import type { AppState, Tab } from '../store/state'
import { fakeBridge } from '../testing/fakeBridge'
import { guardedView, unloadedController, viewContext } from './context'
import type { ViewContext } from './context'
import { MAX_PIPS, MAX_SEATS } from './helpers'
import { routingView } from './routing'
import { sidebarView } from './sidebar'
import { playView } from './play'
import { foundView, voteView } from './offer'
import { postView } from './post'
import { boardTab, liveTab, newsRows, profileTab } from './tabs'
import { settingsView } from './settings'
import { lobbyListView, lobbyRoomView } from './lobbies'

// Every screen's view as its component derives it, side by side.
function screenViews(c: AppController, now: number) {
  const x = viewContext(c, now)
  let blank: ViewContext | undefined
  const empty = () => (blank ??= viewContext(unloadedController(c), now))
  const part = <P>(build: (x: ViewContext) => P) => guardedView(build, x, empty)
  return {
    ...part(routingView), ...part(sidebarView), ...part(playView), ...part(foundView), ...part(voteView),
    ...part(postView), ...part(liveTab), ...part(profileTab), ...part(boardTab), ...part(newsRows),
    ...part(settingsView), ...part(lobbyListView), ...part(lobbyRoomView),
  }
}
type ScreenViews = ReturnType<typeof screenViews>

const L = '/api/launcher'
const player = { uuid: 'u-1', name: 'Steve', rank: 'Gold', points: 1000, wins: 3, losses: 1 }
const room = {
  id: 'L1', code: 'QW12ER', hostUuid: 'u-1', size: 4, mode: '2v2', region: 'eu', public: true,
  members: [{ uuid: 'u-1', name: 'Steve', team: 0, ready: true }, { uuid: 'u-2', name: 'Ann', team: 1, ready: false }],
}
const offer = {
  id: 'o1', phase: 'vote', expiresAt: '', voteEndsAt: '', players: 2, accepted: true, queue: 'ranked_1v1', region: 'eu',
  candidates: [{ folder: 'canyon', name: 'Red Canyon' }], mapVotes: { canyon: 1 },
}
const result = { matchId: 'r1', winner: true, ranked: true, mode: '1v1', map: 'canyon', players: [{ name: 'Steve', team: 1 }, { name: 'Bo', team: 2 }] }
const boardRow = { position: 1, uuid: 'u-9', name: 'Ann', points: 2400, wins: 40, losses: 10 }
const lobbyRow = { id: 'L7', host: 'Ann', mode: '2v2', players: 1, size: 4, public: true, region: 'eu' }

// The good answer of every path the cases touch.
const good = (): Record<string, unknown> => ({
  [`${L}/me`]: { player, status: {} },
  [`${L}/news`]: [{ version: '1.4.1', changelog: '- Lava walls', url: 'https://vdh.test/141' }],
  [`${L}/maps`]: [{ folder: 'canyon', name: 'Red Canyon', modes: ['1v1', '2v2'] }],
  [`${L}/regions`]: [{ code: 'eu', name: 'Europe', pingHost: 'eu.test' }],
  [`${L}/leaderboard?limit=100`]: [boardRow],
  [`${L}/profile/u-1`]: { history: [{ matchId: 'h1', winner: true, mode: '1v1', map: 'canyon' }] },
  [`${L}/lobbies`]: [lobbyRow],
  [`${L}/lobbies/L1`]: room,
  [`${L}/stats`]: { online: 5, inQueue: 1 },
  [`${L}/queues`]: [],
  [`${L}/live`]: [],
  '/api/p2p/list': { games: [] },
})

type Load = 'poll' | 'enter' | 'slow' | 'tab' | 'lobby'

interface Case {
  path: string
  bad: unknown
  tab: Tab
  load: Load
  /** what the screen shows with the bad answer, and with the good one */
  shows: (vm: ScreenViews) => unknown
  badShows: unknown
  goodShows: unknown
  state?: Partial<AppState>
  /** the status poll's answer meanwhile */
  me?: unknown
}

let c: AppController
afterEach(() => {
  clearInterval(c?.clock)
  for (const handle of Object.values(c?.timers ?? {})) clearInterval(handle)
  delete window.__VDH__
  vi.useRealTimers()
})

async function load(how: Load, tab: Tab) {
  if (how === 'poll') await c.poll()
  else if (how === 'enter') {
    c.enterApp()
    c.s.tab = tab
  } else if (how === 'slow') await c.slowPoll()
  else if (how === 'tab') c.openTab(tab)
  else await c.pollLobby()
  await flushPromises()
}

// Sends the case's bad answer, then the good one; the view model of each.
async function run(k: Case): Promise<[ScreenViews, ScreenViews]> {
  const answers = good()
  answers[k.path] = k.bad
  if (k.me) answers[`${L}/me`] = k.me
  fakeBridge({ api: (args: Record<string, unknown>) => answers[args.path as string] ?? null, ping: 40, install: null, set_presence: null, boot: null, pack_counts: [1, 2, 3] })
  c = createController(10_000)
  c.set({ screen: 'app', player, tab: k.tab, ...k.state })
  await load(k.load, k.tab)
  const broken = screenViews(c, 10_000)
  answers[k.path] = good()[k.path]
  if (k.load === 'poll') c.s.post = null
  await load(k.load, k.tab)
  return [broken, screenViews(c, 10_000)]
}

const inRoom = { status: { lobby: { id: 'L1' } } }
const cases: Record<string, Case> = {
  'news version as a number': { path: `${L}/news`, bad: [{ version: 5, changelog: 'x', url: 'u' }], tab: 'play', load: 'enter', shows: (vm) => vm.notes.map((n) => n.version), badShows: [''], goodShows: ['1.4.1'] },
  'news changelog as a number': { path: `${L}/news`, bad: [{ version: '1', changelog: 5, url: 'u' }], tab: 'play', load: 'enter', shows: (vm) => vm.notes.map((n) => n.lines.length), badShows: [0], goodShows: [1] },
  'news changelog holding null': { path: `${L}/news`, bad: [{ version: '1', changelog: [null], url: 'u' }], tab: 'play', load: 'enter', shows: (vm) => vm.notes.map((n) => n.lines.length), badShows: [0], goodShows: [1] },
  'a null news entry': { path: `${L}/news`, bad: [null], tab: 'play', load: 'enter', shows: (vm) => vm.notes.length, badShows: 0, goodShows: 1 },
  'a null map': { path: `${L}/maps`, bad: [null], tab: 'lobbies', load: 'enter', state: { lobby: room, ...inRoom, picker: true }, me: { player, status: inRoom.status }, shows: (vm) => vm.room?.pickerCards.map((p) => p.key), badShows: ['random'], goodShows: ['random', 'canyon'] },
  'a region code as a number': { path: `${L}/regions`, bad: [{ code: 5, name: 'Europe', pingHost: 'eu.test' }], tab: 'play', load: 'enter', shows: (vm) => vm.regionRows.map((r) => r.code), badShows: [''], goodShows: ['eu'] },
  'a null leaderboard row': { path: `${L}/leaderboard?limit=100`, bad: [null, boardRow], tab: 'leaderboard', load: 'tab', shows: (vm) => vm.lbRows.map((r) => r.name), badShows: ['Ann'], goodShows: ['Ann'] },
  'a leaderboard that is not a list': { path: `${L}/leaderboard?limit=100`, bad: { rows: [] }, tab: 'leaderboard', load: 'tab', shows: (vm) => vm.lbRows.length, badShows: 0, goodShows: 1 },
  'a null row in the profile history': { path: `${L}/profile/u-1`, bad: { history: [null] }, tab: 'profile', load: 'tab', shows: (vm) => vm.history.length, badShows: 0, goodShows: 1 },
  'a null entry in the lobby list': { path: `${L}/lobbies`, bad: [null, lobbyRow], tab: 'lobbies', load: 'slow', shows: (vm) => vm.lobbyRows.map((r) => r.host), badShows: ['Ann'], goodShows: ['Ann'] },
  'a listed lobby region as a number': { path: `${L}/lobbies`, bad: [{ ...lobbyRow, region: 5 }], tab: 'lobbies', load: 'slow', shows: (vm) => vm.lobbyRows.map((r) => r.region), badShows: ['—'], goodShows: ['EU'] },
  'a room region as a number': { path: `${L}/lobbies/L1`, bad: { ...room, region: 5 }, tab: 'lobbies', load: 'lobby', state: inRoom, shows: (vm) => vm.room?.hostRegion.startsWith('HOST REGION'), badShows: true, goodShows: true },
  'room members as a string': { path: `${L}/lobbies/L1`, bad: { ...room, members: 'Steve' }, tab: 'lobbies', load: 'lobby', state: inRoom, shows: (vm) => vm.room?.seatCount, badShows: '0 / 4', goodShows: '2 / 4' },
  'room members holding null': { path: `${L}/lobbies/L1`, bad: { ...room, members: [null, room.members[0]] }, tab: 'lobbies', load: 'lobby', state: inRoom, shows: (vm) => vm.room?.seatCount, badShows: '1 / 4', goodShows: '2 / 4' },
  'offer candidates as a string': { path: `${L}/me`, bad: { player, status: { offer: { ...offer, candidates: 'canyon' } } }, tab: 'play', load: 'poll', shows: (vm) => vm.voteMaps.length, badShows: 0, goodShows: 0 },
  'result players as a string': { path: `${L}/me`, bad: { player, status: { lastResult: { ...result, players: 'Bo' } } }, tab: 'play', load: 'poll', shows: (vm) => [vm.showPost, vm.postCards.length], badShows: [true, 1], goodShows: [false, 1] },
  'player name and rank as numbers': { path: `${L}/me`, bad: { player: { ...player, name: 5, rank: 7 }, status: {} }, tab: 'play', load: 'poll', state: { ver: { rankedEnabled: true } }, shows: (vm) => [vm.accountName, vm.rankName], badShows: ['', 'UNRANKED'], goodShows: ['Steve', 'GOLD'] },
  // counts and lengths: drawn only as far as the screen shows, the figure still in words
  'an offer for 100,000 players': { path: `${L}/me`, bad: { player, status: { offer: { ...offer, phase: 'accept', players: 100_000 } } }, tab: 'play', load: 'poll', shows: (vm) => [vm.foundPips.length, vm.foundAccepted], badShows: [MAX_PIPS, '1 / 100000 ACCEPTED'], goodShows: [2, '0 / 2 ACCEPTED'] },
  'a room of capacity 100,000': { path: `${L}/lobbies/L1`, bad: { ...room, capacity: 100_000 }, tab: 'lobbies', load: 'lobby', state: inRoom, shows: (vm) => [vm.room?.seatCells.length, vm.room?.memberRows.length, vm.room?.seatCount], badShows: [MAX_SEATS, MAX_SEATS, '2 / 100000'], goodShows: [4, 4, '2 / 4'] },
  'a room of capacity 20,000,000': { path: `${L}/lobbies/L1`, bad: { ...room, capacity: 20_000_000 }, tab: 'lobbies', load: 'lobby', state: inRoom, shows: (vm) => [vm.room?.seatCells.length, vm.room?.memberRows.length], badShows: [MAX_SEATS, MAX_SEATS], goodShows: [4, 4] },
  '100,000 listed lobbies': { path: `${L}/lobbies`, bad: Array.from({ length: 100_000 }, (_, i) => ({ ...lobbyRow, id: i })), tab: 'lobbies', load: 'slow', shows: (vm) => vm.lobbyRows.length, badShows: 100, goodShows: 1 },
  '100,000 leaderboard rows': { path: `${L}/leaderboard?limit=100`, bad: Array.from({ length: 100_000 }, (_, i) => ({ ...boardRow, uuid: `u${i}` })), tab: 'leaderboard', load: 'tab', shows: (vm) => vm.lbRows.length, badShows: 100, goodShows: 1 },
}

describe('one broken or oversized service answer', () => {
  it.each(Object.entries(cases))('%s', async (_name, k) => {
    const [broken, mended] = await run(k)
    for (const vm of [broken, mended]) {
      expect(vm.isApp).toBe(true)
      expect(vm.nav.map((n) => n.id)).toEqual(['play', 'live', 'lobbies', 'profile', 'leaderboard', 'settings'])
    }
    expect(k.shows(broken)).toEqual(k.badShows)
    expect(k.shows(mended)).toEqual(k.goodShows)
  })
})

// State that no reader would produce, written straight into the store: the part that fails on
// it shows its empty state, the rest of the view stands, and good data brings the part back.
describe('a part that fails on its data', () => {
  beforeEach(() => {
    vi.spyOn(console, 'warn').mockImplementation(() => {})
  })
  afterEach(() => {
    vi.restoreAllMocks()
  })

  it.each([
    ['leaderboard', 'leaderboard', { board: [null] }, { board: [boardRow] }, (vm: ScreenViews) => vm.lbRows.length, 0, 1],
    ['profile', 'profile', { profile: { history: 'h1' } }, { profile: { history: [] } }, (vm: ScreenViews) => vm.fac.length, 3, 3],
    ['news', 'play', { news: [{ version: 5 }] }, { news: [{ version: '1', url: '' }] }, (vm: ScreenViews) => vm.notes.length, 0, 1],
    ['live', 'live', { live: [{ matchId: 1, region: 5 }] }, { live: [] }, (vm: ScreenViews) => vm.liveCount, '0 MATCHES LIVE · 0 WATCHING', '0 MATCHES LIVE · 0 WATCHING'],
    ['lobbies', 'lobbies', { lobby: { members: 'x' } }, { lobby: null }, (vm: ScreenViews) => vm.room !== null, false, false],
    ['play', 'play', { lobbyList: 'x' }, { lobbyList: [lobbyRow] }, (vm: ScreenViews) => vm.hasOpenLobbies, false, true],
  ] as const)('%s', (_name, tab, poisoned, fixed, shows, empty, back) => {
    c = createController(10_000)
    c.set({ screen: 'app', player, tab, ...(poisoned as unknown as Partial<AppState>) })
    const vm = screenViews(c, 10_000)
    expect(vm.nav).toHaveLength(6)
    expect(vm.settingsName).toBe('Steve')
    expect(shows(vm)).toEqual(empty)
    c.set(fixed as unknown as Partial<AppState>)
    expect(shows(screenViews(c, 10_000))).toEqual(back)
  })

  it('handlers of an empty part still act on the real state', () => {
    c = createController(10_000)
    c.set({ screen: 'app', player, tab: 'leaderboard', board: [null] as never })
    screenViews(c, 10_000).lbTabs.find((f) => f.id === 'monsters')!.onClick()
    expect(c.s.lbFaction).toBe('monsters')
  })

  it('a part whose empty state fails too leaves only its own keys out', () => {
    c = createController(10_000)
    // a preference is not a service record: the empty state keeps it
    c.set({ screen: 'app', player, tab: 'play', region: 5 as never })
    const vm = screenViews(c, 10_000)
    expect([vm.isApp, vm.nav.length, vm.playLabel]).toEqual([true, 6, undefined])
  })
})
