import { describe, expect, it } from 'vitest'
import { createController } from '../store/controller'
import type { AppState } from '../store/state'
import type { MatchInfo, MatchOffer } from '../records'
import { viewContext } from './context'
import { routingView } from './routing'

const match: MatchInfo = { matchId: 'm1', state: 'RUNNING', role: 'player', port: 25565, mode: '1v1', map: 'canyon', region: 'eu' }
const offer = (phase: string): MatchOffer => ({ id: 'o1', phase, expiresAt: '', queue: 'ranked_1v1', region: 'eu' })
const result = { matchId: 'r1', mode: '1v1', map: 'canyon' }

function vmOf(state: Partial<AppState>, timeline?: [number | null, number | null][]) {
  const c = createController(10_000)
  c.set(state)
  if (timeline) c.timeline = () => timeline
  return routingView(viewContext(c, 10_000))
}

const flags = [
  'isBoot', 'isTerms', 'isLogin', 'isApp',
  'showHome', 'showIngame', 'showPost', 'showLive', 'showProfile', 'showBoard', 'showLobbies', 'showRoom', 'showSettings',
  'showFound', 'showVote', 'showStarting', 'showCrash', 'showExpired',
] as const

function shown(vm: ReturnType<typeof routingView>): string[] {
  return flags.filter((f) => vm[f])
}

const app = { screen: 'app' } as const
const connected = { matchId: 'm1', at: 0, connectedAt: 5000 }

describe('routing', () => {
  it.each([
    ['boot at start', {}, undefined, ['isBoot', 'showHome']],
    ['terms', { screen: 'terms' }, undefined, ['isTerms', 'showHome']],
    ['sign-in', { screen: 'login' }, undefined, ['isLogin', 'showHome']],
    ['play tab', app, undefined, ['isApp', 'showHome']],
    ['a result on the play tab', { ...app, post: result }, undefined, ['isApp', 'showPost']],
    ['a result on another tab', { ...app, post: result, tab: 'live' }, undefined, ['isApp', 'showLive']],
    ['profile', { ...app, tab: 'profile' }, undefined, ['isApp', 'showProfile']],
    ['leaderboard', { ...app, tab: 'leaderboard' }, undefined, ['isApp', 'showBoard']],
    ['lobbies', { ...app, tab: 'lobbies' }, undefined, ['isApp', 'showLobbies']],
    ['in a lobby room', { ...app, tab: 'lobbies', lobby: { id: 'L1', code: 'QW12ER', hostUuid: 'u', size: 4 } }, undefined, ['isApp', 'showRoom']],
    ['settings', { ...app, tab: 'settings' }, undefined, ['isApp', 'showSettings']],
    ['an offer', { ...app, status: { offer: offer('accept') } }, undefined, ['isApp', 'showHome', 'showFound']],
    ['a vote', { ...app, status: { offer: offer('vote') } }, undefined, ['isApp', 'showHome', 'showVote']],
    ['an offer seen on the sign-in screen', { screen: 'login', status: { offer: offer('accept') } }, undefined, ['isLogin', 'showHome']],
    ['a match starting', { ...app, status: { match } }, undefined, ['isApp', 'showHome', 'showStarting']],
    ['a crash', { ...app, status: { match }, crash: { at: 0, matchId: 'm1' } }, undefined, ['isApp', 'showHome', 'showCrash']],
    ['a crash without a match', { ...app, crash: { at: 0, matchId: 'm1' } }, undefined, ['isApp', 'showHome']],
    ['in game', { ...app, status: { match }, gameRunning: true, run: connected }, [[0, 9000]], ['isApp', 'showIngame']],
    ['in game, result waiting', { ...app, status: { match }, gameRunning: true, run: connected, post: result }, [[0, 9000]], ['isApp', 'showIngame']],
    ['launch ended only 600 ms ago', { ...app, status: { match }, gameRunning: true, run: connected }, [[0, 9400]], ['isApp', 'showHome', 'showStarting']],
    ['launch not ended', { ...app, status: { match }, gameRunning: true, run: connected }, [[0, null]], ['isApp', 'showHome', 'showStarting']],
    ['no game running', { ...app, status: { match }, run: connected }, [[0, 9000]], ['isApp', 'showHome', 'showStarting']],
    ['a run of another match', { ...app, status: { match }, gameRunning: true, run: { ...connected, matchId: 'm0' } }, [[0, 9000]], ['isApp', 'showHome', 'showStarting']],
    ['expired', { ...app, expired: true }, undefined, ['isApp', 'showHome', 'showExpired']],
    ['expired seen on the boot screen', { expired: true }, undefined, ['isBoot', 'showHome']],
  ] as [string, Partial<AppState>, [number | null, number | null][] | undefined, string[]][])('%s', (_name, state, timeline, expected) => {
    expect(shown(vmOf(state, timeline))).toEqual(expected)
  })

  it.each([
    [null, false, ''],
    ['', false, ''],
    ['Left the queue.', true, 'Left the queue.'],
  ])('toast %j', (toast, hasToast, text) => {
    const vm = vmOf({ ...app, toast })
    expect([vm.hasToast, vm.toast]).toEqual([hasToast, text])
  })
})
