import { describe, expect, it } from 'vitest'
import type { BootInfo, LobbySummary, MatchInfo } from '../records'
import { createController } from '../store/controller'
import type { AppState } from '../store/state'
import { viewContext } from './context'
import { playView } from './play'
import { clockView } from './sidebar'

const NOW = 10_000_000
const info: BootInfo = { version: '0.1.27', required: false, update: null, website: 'https://svc.test' }
const match: MatchInfo = { matchId: 'm1', state: 'READY', role: 'player', port: 1, mode: '1v1', map: 'canyon', region: 'eu' }
const queued = { queue: { queue: 'ranked_1v1', region: 'eu', since: new Date(NOW - 65000).toISOString() } }

function ctx(state: Partial<AppState>) {
  const c = createController(NOW)
  c.set({ screen: 'app', info, ver: { rankedEnabled: true }, player: { uuid: 'u', name: 'Steve', rankedUnlocked: true }, region: 'eu', mode: 'ranked', ...state })
  return viewContext(c, NOW)
}

const GOLD = '#f19a0f'
const GREY = '#2a2930'

describe('play button', () => {
  it.each([
    ['ready to queue', {}, ['PLAY ONLINE', 'RANKED · EU', GOLD, false]],
    ['no region yet', { region: '' }, ['PLAY ONLINE', 'RANKED · —', GOLD, false]],
    ['ranked locked for the player: the service decides', { player: { uuid: 'u', name: 'S', rankedUnlocked: false } }, ['PLAY ONLINE', 'RANKED UNLOCKS AFTER 3 GAMES', GOLD, false]],
    ['required update stays clickable', { info: { ...info, required: true } }, ['UPDATE', 'RESTART TO UPDATE', GOLD, false]],
    ['service down', { down: true }, ['PLAY ONLINE', 'SERVERS OFFLINE', GREY, true]],
    ['queue ban', { status: { punishment: { type: 'queue_ban' } } }, ['PLAY ONLINE', 'YOU CAN’T QUEUE RIGHT NOW', GREY, true]],
    ['a warning does not block', { status: { punishment: { type: 'warning' } } }, ['PLAY ONLINE', 'RANKED · EU', GOLD, false]],
    ['an offered update', { info: { ...info, update: '0.1.28' } }, ['PLAY ONLINE', 'RESTART TO UPDATE', GREY, true]],
    ['a mod update', { modUpdate: 'mods' }, ['PLAY ONLINE', 'RESTART TO UPDATE', GREY, true]],
    ['a match under way', { status: { match } }, ['IN MATCH', 'FINISH YOUR CURRENT GAME', GREY, true]],
    ['a match with the crash dialog up', { status: { match }, crash: { at: 1, matchId: 'm1' } }, ['PLAY ONLINE', 'RANKED · EU', GOLD, true]],
    ['a solo game stays clickable', { solo: true }, ['SOLO GAME OPEN', 'CLOSE IT TO PLAY ONLINE', GREY, false]],
    ['ranked selected but closed', { ver: { rankedEnabled: false } }, ['PLAY ONLINE', 'RANKED · EU', GOLD, true]],
    ['an unknown mode counts as casual', { mode: 'turbo' }, ['PLAY ONLINE', 'CASUAL · EU', GOLD, false]],
  ])('%s', (_n, state, [label, sub, bg, disabled]) => {
    const v = playView(ctx(state as Partial<AppState>))
    expect([v.playLabel, v.playSub, v.playBg, v.playDisabled]).toEqual([label, sub, bg, disabled])
  })

  it('while queued the queue box replaces it and the pickers lock', () => {
    const x = ctx({ status: queued })
    const v = playView(x)
    expect(v.showQueueBox).toBe(true)
    expect(v.regionLocked).toBe(true)
    expect(v.modes.every((m) => m.disabled)).toBe(true)
    expect(v.freePlayDisabled).toBe(true)
    expect(clockView(x).queueTime).toBe('1:05')
  })
})

describe('mode buttons', () => {
  it('ranked without the ladder reads COMING SOON and is disabled; the unselected one dims', () => {
    const v = playView(ctx({ ver: { rankedEnabled: false }, mode: 'casual' }))
    const [ranked, casual] = v.modes
    expect([ranked!.sub, ranked!.disabled, ranked!.opacity]).toEqual(['COMING SOON', true, 0.45])
    expect([casual!.sub, casual!.disabled, casual!.bg, casual!.nameColor]).toEqual(['1V1 OR 2V2', false, '#2f2418', '#fef481'])
  })
})

describe('banner', () => {
  it.each([
    ['nothing pending', {}, null],
    ['required', { info: { ...info, required: true } }, ['UPDATE REQUIRED', 'This launcher (V0.1.27) is too old for the network. Restart it to update.', 'RESTART', '#f19a0f']],
    ['queue ban without end', { status: { punishment: { type: 'queue_ban' } } }, ['QUEUE BAN', 'No reason given.', '', '#ff6a4d']],
    ['down', { down: true }, ['SERVERS ARE OFFLINE', expect.any(String), 'RETRY', '#ff6a4d']],
    ['launcher offered', { info: { ...info, update: '0.1.28' } }, ['UPDATE AVAILABLE', 'Launcher V0.1.28 is out. Restart the launcher to install it.', 'RESTART', '#f19a0f']],
    ['other mods', { modUpdate: 'mods' }, ['UPDATE AVAILABLE', 'A game mod update is out. Restart the launcher to install it.', 'RESTART', '#f19a0f']],
    ['own mod', { modUpdate: '1.4.2-beta' }, ['UPDATE AVAILABLE', 'Vardenholt 1.4.2-BETA is out. Restart the launcher to install it.', 'RESTART', '#f19a0f']],
    ['down wins over a pending update', { down: true, modUpdate: 'mods' }, ['SERVERS ARE OFFLINE', expect.any(String), 'RETRY', '#ff6a4d']],
  ])('%s', (_n, state, want) => {
    const v = playView(ctx(state as Partial<AppState>))
    expect(v.hasBanner).toBe(want !== null)
    if (want) expect([v.bannerTitle, v.bannerBody, v.bannerAction, v.bannerAccent]).toEqual(want)
  })

  it('a punishment with an end names it in capitals', () => {
    const v = playView(ctx({ status: { punishment: { type: 'ban', expiresAt: '2026-06-01T10:00:00Z', reason: 'Griefing' } } }))
    expect(v.bannerTitle).toMatch(/^BAN UNTIL \S/)
    expect(v.bannerTitle).toBe(v.bannerTitle.toUpperCase())
    expect(v.bannerBody).toBe('Griefing')
    expect(v.bannerHasAction).toBe(false)
  })

  it('RETRY while down polls instead of restarting, even with an update pending', () => {
    const x = ctx({ down: true, info: { ...info, update: '0.1.28' } })
    const calls: string[] = []
    x.c.restartForUpdate = () => void calls.push('restart')
    x.c.poll = async () => void calls.push('poll')
    playView(x).onBannerAction()
    expect(calls).toEqual(['poll'])
    expect(x.s.toast).toBe('Checking again…')
  })
})

describe('rank bar', () => {
  const lobby = (l: Partial<LobbySummary>): LobbySummary => ({ id: 1, host: 'h', mode: '1v1', players: 1, size: 2, public: true, ...l })
  it.each([
    ['one open lobby', [lobby({}), lobby({ players: 2 }), lobby({ public: false })], {}, '1 OPEN LOBBY →', true],
    ['two open lobbies', [lobby({}), lobby({ capacity: 4, players: 3 })], {}, '2 OPEN LOBBIES →', true],
    ['in a lobby none count', [lobby({})], { status: { lobby: { id: 3 } } }, '', false],
    ['while down none count', [lobby({})], { down: true }, '', false],
  ])('%s', (_n, lobbyList, state, text, shown) => {
    const v = playView(ctx({ lobbyList, ...(state as Partial<AppState>) }))
    expect(v.hasOpenLobbies).toBe(shown)
    if (shown) expect(v.openLobbiesText).toBe(text)
  })

  it.each([
    ['ranked on', { player: { uuid: 'u', name: 'S', rank: 'gold ii', points: 1234 }, stats: { online: 1, inQueue: 5 } }, ['GOLD II', '1,234 RP · RANKED 1V1', '1 PLAYER ONLINE', '5 IN QUEUE']],
    ['ranked off', { ver: {}, player: { uuid: 'u', name: 'S', rank: 'gold' }, stats: { online: 12345, inQueue: 0 } }, ['UNRANKED', 'RANKED LADDER · COMING LATER', '12,345 PLAYERS ONLINE', '0 IN QUEUE']],
    ['no stats', { player: { uuid: 'u', name: 'S' } }, ['UNRANKED', '0 RP · RANKED 1V1', '— PLAYERS ONLINE', '— IN QUEUE']],
  ])('%s', (_n, state, want) => {
    const v = playView(ctx(state as Partial<AppState>))
    expect([v.rankName, v.rankLine, v.onlineText, v.queueCountText]).toEqual(want)
  })
})

describe('region picker', () => {
  it('rows show players and latency; the current one is marked', () => {
    const v = playView(
      ctx({
        regionOpen: true,
        regions: [
          { code: 'eu', name: 'Europe', pingHost: 'e', players: 1200 },
          { code: 'na', name: 'North America', pingHost: 'n' },
        ],
        pings: { eu: 42, na: null },
      }),
    )
    expect(v.regionMenuOpen).toBe(true)
    expect(v.regionRows.map((r) => [r.name, r.players, r.ping, r.pingColor, r.bg])).toEqual([
      ['Europe', '1,200 playing or queued', '42 MS', '#55ff55', '#2f2418'],
      ['North America', '', '— MS', '#ff6a4d', 'transparent'],
    ])
    expect([v.regionCode, v.regionPing]).toEqual(['EU', '42 MS'])
  })
})
