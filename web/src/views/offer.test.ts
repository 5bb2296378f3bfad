import { describe, expect, it } from 'vitest'
import type { MatchInfo, MatchOffer } from '../records'
import { createController } from '../store/controller'
import type { AppState } from '../store/state'
import { viewContext } from './context'
import { crashView, foundView, shownCount, voteView } from './offer'
import type { ViewContext } from './context'
import { matchDesc } from './starting'

const NOW = Date.parse('2026-05-04T18:00:00Z')
const at = (ms: number) => new Date(NOW + ms).toISOString()
const offer = (o: Partial<MatchOffer> = {}): MatchOffer => ({ id: 'o1', phase: 'accept', expiresAt: at(15000), queue: 'ranked_1v1', region: 'eu', ...o })
const vote = (o: Partial<MatchOffer> = {}) =>
  offer({
    phase: 'vote',
    voteEndsAt: at(15000),
    candidates: [{ folder: 'canyon', name: 'Red Canyon' }, { folder: 'marsh' }, { folder: 'peaks', image: 'https://cdn.test/p.png' }, { folder: 'dunes' }],
    mapVotes: {},
    ...o,
  })

function ctx(state: Partial<AppState>, skew = 0) {
  const c = createController(NOW)
  c.set({
    screen: 'app',
    info: { version: '0.1.27', required: false, update: null, website: 'https://svc.test' },
    maps: [{ folder: 'marsh', name: 'Misty Marsh', image: '/maps/marsh.png' }, { folder: 'canyon', name: 'Red Canyon' }],
    regions: [{ code: 'eu', name: 'Europe', pingHost: 'e' }],
    ...state,
  })
  c.skew = skew
  return viewContext(c, NOW)
}

// The three dialogs' views side by side.
const offerView = (x: ViewContext) => ({ ...foundView(x), ...voteView(x), ...crashView(x) })

describe('match found', () => {
  it.each([
    ['nothing told: two empty pips', offer(), 2, 0, '0 / 2 ACCEPTED'],
    ['accepted without a count', offer({ accepted: true }), 2, 1, '1 / 2 ACCEPTED'],
    ['four players, three in', offer({ players: 4, acceptedCount: 3 }), 4, 3, '3 / 4 ACCEPTED'],
  ])('%s', (_n, o, pips, filled, line) => {
    const v = offerView(ctx({ status: { offer: o } }))
    expect(v.foundPips).toHaveLength(pips)
    expect(v.foundPips.filter((p) => p.filled)).toHaveLength(filled)
    expect(v.foundAccepted).toBe(line)
  })

  it.each([
    ['10 s left: two thirds, gold', 10000, 0, '10S', 66.67, '#f19a0f'],
    ['4.2 s left: red', 4200, 0, '5S', 28, '#ff6a4d'],
    ['past the deadline', -3000, 0, '0S', 0, '#ff6a4d'],
    ['the local clock 5 minutes behind the service', 10000, 300000, '10S', 66.67, '#f19a0f'],
  ])('%s', (_n, left, skew, seconds, pct, color) => {
    // the service's deadline is on its own clock, which runs `skew` ahead of the local one
    const v = offerView(ctx({ status: { offer: offer({ expiresAt: at(left + skew) }) } }, skew))
    expect(v.foundSeconds).toBe(seconds)
    expect(v.foundBarPct).toBeCloseTo(pct, 1)
    expect(v.foundTimerColor).toBe(color)
  })

  it('shows the waiting line once accepted', () => {
    expect(offerView(ctx({ status: { offer: offer({ accepted: true }) } })).foundAnswered).toBe(true)
  })
})

describe('shownCount', () => {
  it.each([
    ['nothing recorded, nothing chosen', 2, 'a', undefined, undefined, 2],
    ['own choice not yet recorded', 0, 'b', undefined, 'b', 1],
    ['recorded A, now choosing B: A loses one', 3, 'a', 'a', 'b', 2],
    ['recorded A, now choosing B: B gains one', 1, 'b', 'a', 'b', 2],
    ['recorded and chosen alike', 1, 'a', 'a', 'a', 1],
    ['absent service count', undefined, 'a', undefined, 'a', 1],
  ])('%s', (_n, service, value, recorded, own, want) => expect(shownCount(service, value, recorded, own)).toBe(want))
})

describe('vote dialog', () => {
  it('shows the first three candidates with their pictures and names', () => {
    const v = offerView(ctx({ status: { offer: vote() } }))
    expect(v.voteMaps.map((m) => [m.name, m.picture])).toEqual([
      ['RED CANYON', expect.stringMatching(/^url\("data:image\/svg\+xml,/)],
      ['MISTY MARSH', 'url("https://svc.test/maps/marsh.png")'],
      ['PEAKS', 'url("https://cdn.test/p.png")'],
    ])
    expect(v.voteFogShown).toBe(false)
    expect(v.voteFooter).toBe('0 / 2 VOTED · PICK A MAP')
  })

  it('map A then B before the service saw A: B selected and counted, A unchanged', () => {
    const v = offerView(ctx({ status: { offer: vote({ mapVotes: { canyon: 1 } }) }, myVote: { id: 'o1', v: { map: 'marsh' } } }))
    expect(v.voteMaps.map((m) => [m.yours, m.count])).toEqual([[false, '1'], [true, '1'], [false, '']])
    expect(v.voteFooter).toBe('1 / 2 VOTED · WAITING FOR OTHERS')
  })

  it('after the service recorded A, choosing B moves one vote', () => {
    const o = vote({ mapVotes: { canyon: 2 }, myVote: { map: 'canyon' }, voted: 2, fogVotes: { on: 1, off: 0 } })
    const v = offerView(ctx({ status: { offer: o }, myVote: { id: 'o1', v: { map: 'marsh' } } }))
    expect(v.voteMaps.map((m) => m.count)).toEqual(['1', '1', ''])
    expect(v.voteFooter).toBe('2 / 2 VOTED · PICK A MAP AND FOG')
  })

  it('a fog choice does not count as a voter; map and fog complete the vote', () => {
    const o = vote({ fogVotes: { on: 0, off: 1 }, total: 3 })
    const v = offerView(ctx({ status: { offer: o }, myVote: { id: 'o1', v: { fog: true } } }))
    expect(v.voteFog.map((f) => [f.label, f.yours, f.count])).toEqual([['Fog on', true, '1'], ['Fog off', false, '1']])
    expect(v.voteFooter).toBe('0 / 3 VOTED · PICK A MAP AND FOG')
    const done = offerView(ctx({ status: { offer: o }, myVote: { id: 'o1', v: { fog: true, map: 'dunes' } } }))
    expect(done.voteFooter).toBe('1 / 3 VOTED · WAITING FOR OTHERS')
  })

  it('a vote kept for another offer is not shown', () => {
    const v = offerView(ctx({ status: { offer: vote() }, myVote: { id: 'o0', v: { map: 'canyon' } } }))
    expect(v.voteMaps.some((m) => m.yours)).toBe(false)
  })

  it.each([
    ['the full span', 20000, 20000, 100, '20S'],
    ['half the span', 7500, 15000, 50, '8S'],
    ['no span taken: 15 s', 15000, 0, 100, '15S'],
  ])('bar over %s', (_n, left, span, pct, seconds) => {
    const x = ctx({ status: { offer: vote({ voteEndsAt: at(left) }) } })
    x.c.voteSpan = span
    const v = offerView(x)
    expect([v.voteBarPct, v.voteSeconds]).toEqual([pct, seconds])
  })
})

describe('match description', () => {
  const m: MatchInfo = { matchId: 'm1', state: 'READY', role: 'player', port: 1, ranked: false, mode: 'ffa_4', map: 'canyon', region: 'eu' }
  it.each([
    ['a match', { status: { match: m } }, 'CASUAL FFA 4 · EUROPE · RED CANYON'],
    ['an offer with a mode', { status: { offer: offer({ mode: '1v1' }) } }, 'RANKED 1V1 · EUROPE'],
    ['a casual offer without a mode', { status: { offer: offer({ queue: 'unranked_2v2', region: 'na' }) } }, 'CASUAL 1V1 OR 2V2 · NA'],
    ['nothing', {}, ''],
  ])('%s', (_n, state, want) => expect(matchDesc(ctx(state as Partial<AppState>))).toBe(want))
})

describe('crash dialog', () => {
  const m: MatchInfo = { matchId: 'm1', state: 'RUNNING', role: 'player', port: 1, mode: '1v1', map: 'canyon', region: 'eu', instance: 'eu-7' }
  it.each([
    ['the game closed', m, { at: NOW - 2000, matchId: 'm1' }, ['GAME CRASHED', 'Minecraft closed during your match', 'The match on EU-7', '2:58']],
    ['away at the start', m, { at: NOW, matchId: 'm1', left: true }, ['MATCH IN PROGRESS', 'You left a running match', 'The match on EU-7', '3:00']],
    ['no instance: named by its map', { ...m, instance: undefined }, { at: NOW, matchId: 'm1' }, ['GAME CRASHED', 'Minecraft closed during your match', 'The match on RED CANYON', '3:00']],
    ['the service’s deadline, on the local clock', { ...m, rejoinDeadline: at(95000) }, { at: NOW - 60000, matchId: 'm1' }, ['GAME CRASHED', 'Minecraft closed during your match', 'The match on EU-7', '1:35']],
    ['past the deadline', { ...m, rejoinDeadline: at(-5000) }, { at: NOW, matchId: 'm1' }, ['GAME CRASHED', 'Minecraft closed during your match', 'The match on EU-7', '0:00']],
  ])('%s', (_n, match, crash, [label, title, body, time]) => {
    // the clock skew must not touch the rejoin time
    const v = offerView(ctx({ status: { match: match as MatchInfo }, crash }, 300000))
    expect([v.crashLabel, v.crashTitle, v.crashBody.slice(0, body!.length), v.crashTime]).toEqual([label, title, body, time])
    expect(v.crashBody).not.toContain('{map}')
  })
})
