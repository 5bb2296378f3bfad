import { describe, expect, it } from 'vitest'
import type { InstallProgress, MatchInfo } from '../records'
import { createController } from '../store/controller'
import type { MatchRun } from '../store/state'
import { viewContext } from './context'
import { startingView } from './starting'

const AT = 1_000_000
const match: MatchInfo = {
  matchId: 'm1', state: 'READY', role: 'player', port: 1, ranked: true, mode: '2v2', map: 'canyon', region: 'eu', instance: 'eu-7',
  players: [{ name: 'Alex', team: 2 }, { name: 'Steve', team: 1 }, { name: 'Ann', team: 1 }, { name: 'Zed', team: 2 }],
}

function view(run: Partial<MatchRun>, now: number, extra: { progress?: InstallProgress; m?: Partial<MatchInfo>; fullscreen?: boolean } = {}) {
  const c = createController(AT)
  c.set({
    screen: 'app', player: { uuid: 'u', name: 'Steve' }, status: { match: { ...match, ...extra.m } },
    run: { matchId: 'm1', at: AT, ...run }, progress: extra.progress ?? null, fullscreen: !!extra.fullscreen,
  })
  c.s.maps = [{ folder: 'canyon', name: 'Red Canyon' }]
  c.s.regions = [{ code: 'eu', name: 'Europe', pingHost: 'e' }]
  c.s.pings = { eu: 41 }
  return startingView(viewContext(c, AT + now))
}

const steps = (v: ReturnType<typeof view>) => Object.fromEntries(v.startRows.flat().map((s) => [s.key, s]))

describe('starting overlay', () => {
  it('names the match and splits the teams around the player', () => {
    const v = view({}, 100)
    expect([v.startingKicker, v.startingTitle, v.startingSub]).toEqual(['STARTING MATCH', 'RED CANYON', 'RANKED 2V2 · EUROPE · EU-7'])
    expect(v.teamA.map((p) => [p.name, p.ring, p.color])).toEqual([['Steve', '#f19a0f', '#fef481'], ['Ann', '#f19a0f', '#e7e9f5']])
    expect(v.teamB.map((p) => p.name)).toEqual(['Alex', 'Zed'])
    expect(v.startingBg).toBe('url("/assets/hero-cavern.webp")')
  })

  it('at the start: locking in, nothing else begun', () => {
    const s = steps(view({}, 100))
    expect([s.lock!.state, s.lock!.detail, s.lock!.markAnimation]).toEqual(['active', 'Confirming players…', 'vdh-blink .8s steps(1) infinite'])
    expect([s.server!.state, s.server!.detail, s.ready!.detail, s.launch!.detail]).toEqual(['idle', '', 'Waiting…', 'The game opens in a window'])
    expect(s.server!.opacity).toBe(0.5)
  })

  it('looking for a server while the files are checked', () => {
    const progress = { stage: 'mods', done: 12, total: 48, downloading: true }
    const s = steps(view({}, 3100, { progress }))
    expect([s.server!.state, s.server!.detail, s.server!.right]).toEqual(['done', 'EU-7 reserved for your match', '41 MS'])
    expect([s.map!.state, s.map!.detail, s.map!.right, s.map!.barPct]).toEqual(['active', 'Setting up the battlefield…', '0:01', 3])
    expect([s.files!.state, s.files!.detail, s.files!.right, s.files!.barPct]).toEqual(['active', 'Downloading updates', '12 / 48', 25])
  })

  it('files checked, the server named: everyone is in', () => {
    const s = steps(view({ readyAt: AT + 100, filesAt: AT + 200, files: 48 }, 3600))
    expect([s.map!.detail, s.map!.barFill, s.files!.detail, s.files!.right, s.files!.hasBar]).toEqual(['Battlefield ready', '#2fa02f', 'Up to date', '48 FILES', false])
    expect([s.ready!.state, s.ready!.detail]).toEqual(['active', 'Everyone’s server is up, joining now'])
  })

  it('the launch step: opening, then IN GAME once it ended', () => {
    const run = { readyAt: AT + 100, filesAt: AT + 200 }
    expect(steps(view(run, 4500)).launch!.detail).toBe('Get ready, the game is opening')
    const done = view({ ...run, gameAt: AT + 5000 }, 6000, { fullscreen: true })
    expect([done.startingKicker, done.startPct, steps(done).launch!.detail]).toEqual(['IN GAME', 100, 'The game opens in fullscreen'])
  })

  it('a rejoin reads so from the kicker and the first step', () => {
    const v = view({ rejoin: true, readyAt: AT }, 800)
    const s = steps(v)
    expect([v.startingKicker, s.lock!.label, s.lock!.detail]).toEqual(['REJOINING MATCH', 'Rejoining match', 'Your slot is still open'])
  })

  it('a spectator joins as such', () => {
    expect(steps(view({}, 100, { m: { role: 'spectator' } })).launch!.detail).toBe('Joining as spectator')
  })

  it('the overall bar: ended steps count whole, active ones 0.9 of their part', () => {
    // lock ended (1), server active for 500 of 1500 ms (0.9 / 3)
    expect(view({}, 1200).startPct).toBe(Math.round(((1 + 0.3) / 6) * 100))
  })
})
