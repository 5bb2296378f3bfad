import { describe, expect, it } from 'vitest'
import type { MatchInfo, MatchmakingStatus, MatchOffer } from '../../records'
import type { MatchRun } from '../state'
import {
  awayFromMatch,
  offerChange,
  offerSkew,
  pollFailure,
  resultToShow,
  runStep,
  shouldLaunch,
  vanishedOfferMessage,
  voteSpanFor,
  watchdog,
} from './poll'

const offer = (o: Partial<MatchOffer> = {}): MatchOffer => ({
  id: 'o1',
  phase: 'accept',
  expiresAt: '2026-01-01T00:00:15Z',
  queue: 'ranked_1v1',
  region: 'eu',
  ...o,
})
const match = (m: Partial<MatchInfo> = {}): MatchInfo => ({
  matchId: 'm1',
  state: 'RUNNING',
  role: 'player',
  port: 25565,
  mode: '1v1',
  map: 'canyon',
  region: 'eu',
  ...m,
})
const queue = { queue: 'ranked_1v1', region: 'eu', since: '2026-01-01T00:00:00Z' }

describe('pollFailure', () => {
  it.each([
    ['Session expired. Sign in again.', 'expired'],
    ['session expired. sign in again.', 'down'],
    ['HTTP 502', 'down'],
    ['', 'down'],
  ])('%j -> %s', (text, want) => expect(pollFailure(text)).toBe(want))
})

describe('vanishedOfferMessage', () => {
  const cases: Array<[string, MatchmakingStatus, MatchmakingStatus, boolean, string | null]> = [
    ['back in the queue', { offer: offer() }, { queue }, false, 'queue.someoneDeclined'],
    ['no queue left', { offer: offer() }, {}, false, 'queue.missed'],
    ['declined by the player', { offer: offer() }, {}, true, null],
    ['turned into a match', { offer: offer() }, { match: match() }, false, null],
    ['still offered', { offer: offer() }, { offer: offer() }, false, null],
    ['no offer before', {}, { queue }, false, null],
  ]
  it.each(cases)('%s', (_n, prev, next, declined, want) => expect(vanishedOfferMessage(prev, next, declined)).toBe(want))
})

describe('offerChange', () => {
  const cases: Array<[string, MatchmakingStatus, MatchmakingStatus, string | null]> = [
    ['first offer', { queue }, { offer: offer() }, 'new'],
    ['same offer again', { offer: offer() }, { offer: offer({ phase: 'vote' }) }, null],
    ['another offer id', { offer: offer() }, { offer: offer({ id: 'o2' }) }, 'new'],
    ['numeric and text ids differ', { offer: offer({ id: 7 }) }, { offer: offer({ id: '7' }) }, 'new'],
    ['offer gone', { offer: offer() }, { queue }, 'gone'],
    ['nothing either time', {}, {}, null],
  ]
  it.each(cases)('%s', (_n, prev, next, want) => expect(offerChange(prev, next)).toBe(want))
})

describe('offerSkew', () => {
  const local = Date.parse('2026-01-01T00:05:00Z')
  it.each([
    ['service five minutes behind', '2026-01-01T00:00:00Z', -300000],
    ['service ahead', '2026-01-01T00:05:02.500Z', 2500],
    ['no now', undefined, null],
    ['unreadable now', 'soon', null],
  ])('%s', (_n, now, want) => expect(offerSkew(offer({ now }), local)).toBe(want))
})

describe('voteSpanFor', () => {
  const vote = (o: Partial<MatchOffer>) => offer({ phase: 'vote', now: '2026-01-01T00:00:00Z', ...o })
  it.each([
    ['span from now to the vote end', vote({ voteEndsAt: '2026-01-01T00:00:20Z' }), undefined, 20000],
    ['no now', vote({ now: undefined, voteEndsAt: '2026-01-01T00:00:20Z' }), undefined, 15000],
    ['no vote end', vote({}), undefined, 15000],
    ['zero span', vote({ voteEndsAt: '2026-01-01T00:00:00Z' }), undefined, 15000],
    ['already taken for this offer', vote({ voteEndsAt: '2026-01-01T00:00:20Z' }), 'o1', null],
    ['accept phase', offer(), undefined, null],
  ])('%s', (_n, o, voteFor, want) => {
    const got = voteSpanFor(o, voteFor)
    expect(got === null ? null : got.voteSpan).toBe(want)
  })
})

describe('awayFromMatch', () => {
  it.each([
    ['running, unconnected, no game', match(), false, true],
    ['ready counts as under way', match({ state: 'READY' }), false, true],
    ['connected', match({ connected: true }), false, false],
    ['a spectator', match({ role: 'spectator' }), false, false],
    ['finished', match({ state: 'ENDED' }), false, false],
    ['a game runs', match(), true, false],
  ])('%s', (_n, m, gameRunning, want) => expect(awayFromMatch({ match: m }, gameRunning)).toBe(want))
})

describe('runStep', () => {
  const run: MatchRun = { matchId: 'm1', at: 1 }
  it.each([
    ['no run: fresh, nothing named', null, match(), { fresh: true, patch: {} }],
    ['another match: fresh with the host time', run, match({ matchId: 'm2', host: 'h' }), { fresh: true, patch: { readyAt: 50 } }],
    ['host appears', run, match({ host: 'h' }), { fresh: false, patch: { readyAt: 50 } }],
    ['host seen before keeps its time', { ...run, readyAt: 5 }, match({ host: 'h' }), { fresh: false, patch: {} }],
    ['connected first time', { ...run, readyAt: 5 }, match({ host: 'h', connected: true }), { fresh: false, patch: { connectedAt: 50 } }],
    ['connected again keeps the first time', { ...run, connectedAt: 9 }, match({ connected: true }), { fresh: false, patch: {} }],
  ])('%s', (_n, r, m, want) => expect(runStep(r, m, 50)).toEqual(want))
})

describe('shouldLaunch', () => {
  const run: MatchRun = { matchId: 'm1', at: 1 }
  const free = { gameRunning: false, crash: null, solo: false }
  it.each([
    ['host named, nothing in the way', match({ host: 'h' }), run, free, true],
    ['no host yet', match(), run, free, false],
    ['already launched', match({ host: 'h' }), { ...run, launched: true }, free, false],
    ['a game runs', match({ host: 'h' }), run, { ...free, gameRunning: true }, false],
    ['crash dialog up', match({ host: 'h' }), run, { ...free, crash: { at: 1, matchId: 'm1' } }, false],
    ['a solo game holds the slot', match({ host: 'h' }), run, { ...free, solo: true }, false],
    ['run of another match', match({ host: 'h' }), { ...run, matchId: 'm0' }, free, false],
  ])('%s', (_n, m, r, g, want) => expect(shouldLaunch(m, r, g)).toBe(want))
})

describe('watchdog', () => {
  const t0 = 1_000_000
  const run: MatchRun = { matchId: 'm1', at: 0, connectedAt: 10 }
  const live = { match: match({ connected: true }) }
  const cases: Array<[string, Partial<Parameters<typeof watchdog>[0]>, ReturnType<typeof watchdog>]> = [
    ['not watching a solo game', { solo: true, status: {} }, null],
    ['not watching before the first connection', { run: { ...run, connectedAt: undefined }, status: {} }, null],
    ['not watching without a game', { gameRunning: false, status: {} }, null],
    ['connected: nothing to do', { status: live }, { lostAt: undefined, overAt: undefined, stop: false }],
    ['lost: marks the time', { status: { match: match() } }, { lostAt: t0, overAt: undefined, stop: false }],
    ['lost 4.9 s', { run: { ...run, lostAt: t0 - 4900 }, status: { match: match() } }, { lostAt: t0 - 4900, overAt: undefined, stop: false }],
    ['lost 5 s: stop', { run: { ...run, lostAt: t0 - 5000 }, status: { match: match() } }, { lostAt: t0 - 5000, overAt: undefined, stop: true }],
    ['connected again clears the loss', { run: { ...run, lostAt: t0 - 9000 }, status: live }, { lostAt: undefined, overAt: undefined, stop: false }],
    ['match gone: marks the time', { status: {} }, { lostAt: undefined, overAt: t0, stop: false }],
    ['gone 129 s: keeps running', { run: { ...run, overAt: t0 - 129000 }, status: {} }, { lostAt: undefined, overAt: t0 - 129000, stop: false }],
    ['gone 130 s: stop', { run: { ...run, overAt: t0 - 130000 }, status: {} }, { lostAt: undefined, overAt: t0 - 130000, stop: true }],
    ['another match counts as over', { run: { ...run, overAt: t0 - 130000 }, status: { match: match({ matchId: 'm2' }) } }, { lostAt: undefined, overAt: t0 - 130000, stop: true }],
    ['back in the status keeps the over mark', { run: { ...run, overAt: t0 - 200000 }, status: live }, { lostAt: undefined, overAt: t0 - 200000, stop: false }],
  ]
  it.each(cases)('%s', (_n, input, want) => {
    expect(watchdog({ run, status: {}, now: t0, gameRunning: true, solo: false, ...input })).toEqual(want)
  })
})

describe('resultToShow', () => {
  const r = { matchId: 42, winner: true, ranked: true, mode: '1v1', map: 'canyon' }
  it.each([
    ['new result, no game', { lastResult: r }, null, false, true],
    ['already seen', { lastResult: r }, 42, false, false],
    ['seen id stored as text', { lastResult: r }, '42', false, false],
    ['another seen', { lastResult: r }, 41, false, true],
    ['a game runs', { lastResult: r }, null, true, false],
    ['no result', {}, null, false, false],
  ])('%s', (_n, status, seen, gameRunning, shows) => expect(resultToShow(status, seen, gameRunning) !== null).toBe(shows))
})
