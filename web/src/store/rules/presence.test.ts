import { describe, expect, it } from 'vitest'
import { presenceStatus } from './presence'
import type { PresenceInput } from './presence'

const maps = [{ folder: 'dunes', name: 'Dunes', modes: ['1v1'] }]
const queues = [{ id: 'ranked_1v1', name: 'Ranked 1v1' }]

function input(over: Record<string, unknown>): PresenceInput {
  return {
    status: {},
    solo: false,
    lobby: null,
    player: { rank: 'Gold', points: 1234, optOut: false },
    ver: { rankedEnabled: true },
    maps,
    queues,
    discordPresence: true,
    ...over,
  } as unknown as PresenceInput
}

const lobbyRecord = {
  id: 3, code: 'ABCDEF', hostUuid: 'h', size: 4, capacity: 6, mode: '2v2', map: 'dunes', region: 'eu',
  public: true, fogOfWar: false, lockAlliances: false, coCommanders: false,
  members: [{ uuid: 'h', name: 'H', team: 0, ready: true }, { uuid: 'x', name: 'X', team: 1, ready: false }],
}

describe('presence activity', () => {
  it.each([
    {
      what: 'ranked match on a known map',
      over: { status: { match: { role: 'player', ranked: true, mode: '1v1', map: 'dunes', region: 'eu' } } },
      details: 'In a match', state: 'Ranked 1v1 · Dunes · EU', party: null,
    },
    {
      what: 'watching an unranked match on an unknown map',
      over: { status: { match: { role: 'spectator', ranked: false, mode: '2v2', map: 'nowhere', region: 'na' } } },
      details: 'Watching a match', state: '2v2 · NA', party: null,
    },
    {
      what: 'a match wins over a solo game and an offer',
      over: { solo: true, status: { match: { role: 'player', mode: '2v2', region: 'eu' }, offer: { mode: '1v1' } } },
      details: 'In a match', state: '2v2 · EU', party: null,
    },
    { what: 'free play', over: { solo: true, status: { queue: { queue: 'ranked_1v1', region: 'eu' } } }, details: 'Free play', state: null, party: null },
    {
      what: 'a pending offer',
      over: { status: { offer: { mode: '1v1', region: 'eu', acceptedCount: 1, players: 2 } } },
      details: 'Match found', state: '1v1 · EU', party: [1, 2],
    },
    {
      what: 'an offer without counts keeps null in the party',
      over: { status: { offer: { mode: '1v1', region: 'eu' } } },
      details: 'Match found', state: '1v1 · EU', party: [null, null],
    },
    {
      what: 'queued in a known queue',
      over: { status: { queue: { queue: 'ranked_1v1', region: 'eu' } } },
      details: 'In queue', state: 'Ranked 1v1 · EU', party: null,
    },
    {
      what: 'queued in an unknown queue',
      over: { status: { queue: { queue: 'other', region: 'eu' } } },
      details: 'In queue', state: 'EU', party: null,
    },
    {
      what: 'in a loaded lobby',
      over: { status: { lobby: { id: 3 } }, lobby: lobbyRecord },
      details: 'In a lobby', state: '2v2 · Dunes', party: [2, 6],
    },
    { what: 'in a lobby not loaded yet', over: { status: { lobby: { id: 3 } } }, details: 'In a lobby', state: null, party: null },
    { what: 'ranked player in the launcher', over: {}, details: 'In the launcher', state: 'Gold · 1,234 RP', party: null },
    { what: 'ranked player without points', over: { player: { rank: 'Gold' } }, details: 'In the launcher', state: 'Gold · 0 RP', party: null },
    { what: 'unranked player', over: { player: { points: 50 } }, details: 'In the launcher', state: null, party: null },
    { what: 'opted-out ranked player', over: { player: { rank: 'Gold', optOut: true } }, details: 'In the launcher', state: null, party: null },
    { what: 'ranked play closed', over: { ver: { rankedEnabled: false } }, details: 'In the launcher', state: null, party: null },
  ])('$what', ({ over, details, state, party }) => {
    const r = presenceStatus(input(over))
    expect(r && { details: r.details, state: r.state, party: r.party }).toEqual({ details, state, party })
  })

  it('carries the two buttons and keeps the key order', () => {
    const r = presenceStatus(input({}))
    expect(Object.keys(r!)).toEqual(['details', 'state', 'party', 'buttons'])
    expect(r!.buttons.map((b) => b[0])).toEqual(['Join our Discord', 'Get the launcher'])
  })

  it.each([
    { what: 'signing out', over: {}, signingOut: true },
    { what: 'the switch is off', over: { discordPresence: false }, signingOut: false },
  ])('clears the activity when $what', ({ over, signingOut }) => {
    expect(presenceStatus(input(over), signingOut)).toBeNull()
  })
})
