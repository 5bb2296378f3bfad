// The status poll and the match lifecycle: offers, votes, match runs, the game's start,
// the watchdog, the crash dialog and results.
import { t } from '../../locale'
import { appWindow } from '../../ipc'
import { parseTime, playerOf, requests, statusOf } from '../../records'
import type { Id, LauncherVersion, MatchInfo, MatchOffer, VoteBody, VoteChoice } from '../../records'
import { defineActions } from '../defineActions'
import { rejoinWindow, timeline } from '../matchRun'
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
} from '../rules/poll'
import type { MatchRun } from '../state'
import { errorText } from './core'

/** [start, end] of one start-up step on the local clock; null where not reached. */
export type TimelineRow = readonly [number | null, number | null] | null

export const MATCH_SOUND = '/sounds/match-found.wav'

function playSound(src: string): void {
  try {
    const audio = new Audio(src)
    audio.play()?.catch(() => {})
  } catch {
    // no sound is no reason to miss the match
  }
}

export const matchActions = defineActions({
  async poll(): Promise<void> {
    const s = this.s
    if (s.screen !== 'app' || s.expired) return
    const n = (this.seq = (this.seq ?? 0) + 1)
    let me: unknown
    try {
      me = await this.request(requests.me())
    } catch (e) {
      if (n < (this.minSeq ?? 0)) return
      if (pollFailure(e) === 'expired') s.expired = true
      else s.down = true
      return
    }
    if (n < (this.minSeq ?? 0)) return
    const now = Date.now()
    const prev = s.status
    s.down = false
    const player = playerOf(me)
    if (player) s.player = player
    s.status = statusOf(me)
    const status = s.status

    const message = vanishedOfferMessage(prev, status, this.declined)
    if (message) this.toast(t(message))
    this.declined = false

    const skew = offerSkew(status.offer, now)
    if (skew !== null) this.skew = skew

    const change = offerChange(prev, status)
    if (change === 'new') {
      playSound(MATCH_SOUND)
      this.attention(true)
    } else if (change === 'gone') {
      this.attention(false)
    }

    const span = voteSpanFor(status.offer, this.voteFor)
    if (span) {
      this.voteFor = span.voteFor
      this.voteSpan = span.voteSpan
    }

    const first = this.firstPoll
    this.firstPoll = false
    const m = status.match ?? null
    if (first && m && awayFromMatch(status, s.gameRunning)) s.crash = { at: now, matchId: m.matchId, left: true }

    if (m) {
      const step = runStep(s.run, m, now)
      if (step.fresh) this.newRun(m)
      Object.assign(s.run!, step.patch)
      if (shouldLaunch(m, s.run, { gameRunning: s.gameRunning, crash: s.crash, solo: s.solo })) void this.launch(m)
    } else {
      if (!s.gameRunning) s.run = null
      s.crash = null
    }

    const dog = watchdog({ run: s.run, status, now, gameRunning: s.gameRunning, solo: s.solo })
    if (dog && s.run) {
      s.run.lostAt = dog.lostAt
      s.run.overAt = dog.overAt
      if (dog.stop) this.call('stop_game').catch(() => {})
    }

    const result = resultToShow(status, s.seenResult, s.gameRunning)
    if (result) {
      this.pref('seenResult', String(result.matchId))
      s.post = result
      s.tab = 'play'
    }

    if (!status.lobby) s.lobby = null
    this.presence()
  },

  newRun(m: MatchInfo, extra: Partial<MatchRun> = {}): void {
    const s = this.s
    s.run = { matchId: m.matchId, at: Date.now(), ...extra }
    // The reactive record of this run: its files time lands here even once a newer run replaced it.
    const run = s.run
    this.runInstall({ quick: true })
      .then(
        (ver: LauncherVersion | null) => {
          s.ver = ver
        },
        () => {},
      )
      .finally(() => {
        run.filesAt = Date.now()
      })
  },

  async launch(m: MatchInfo): Promise<void> {
    const s = this.s
    if (s.run) s.run.launched = true
    try {
      await this.call('play', { host: m.host, port: m.port, ranked: !!m.ranked, opts: this.gameOpts() })
      s.modUpdate = null
    } catch (e) {
      this.toast(t('toast.startFailed', { error: errorText(e) }))
      if (m.role === 'spectator') await this.stopWatching(m)
      else s.crash = { at: Date.now(), matchId: m.matchId }
    }
  },

  async stopWatching(m: MatchInfo): Promise<void> {
    try {
      await this.request(requests.leaveMatch(m.matchId))
    } catch {
      // the service ends the watch on its own
    }
  },

  timeline(run: Pick<MatchRun, 'at'> & Partial<MatchRun>, now: number): TimelineRow[] {
    return timeline(run, now)
  },

  // The end of the rejoin time on the local clock.
  rejoinDeadline(m: MatchInfo | null): number {
    const at = parseTime(m?.rejoinDeadline)
    if (!Number.isNaN(at)) return at
    return (this.s.crash?.at ?? Date.now()) + rejoinWindow
  },

  rejoin(): void {
    const m = this.s.status.match
    if (!m) return
    this.s.crash = null
    this.newRun(m, { readyAt: Date.now(), rejoin: true })
    void this.launch(m)
  },

  async leaveMatch(): Promise<void> {
    const s = this.s
    const m = s.status.match
    if (!m) return
    try {
      await this.request(requests.leaveMatch(m.matchId))
    } catch (e) {
      this.toast(errorText(e))
      return
    }
    // Answers to polls sent before the leave may still hold the match.
    this.minSeq = (this.seq ?? 0) + 1
    s.crash = null
    s.run = null
    void this.poll()
  },

  openCrashLog(): void {
    this.call('open', { target: this.s.gameDir + '/logs' }).catch(() => {})
    this.toast(t('crash.logOpened'))
  },

  acceptOffer(o: MatchOffer): Promise<unknown> {
    this.attention(false)
    return this.actOn(requests.acceptOffer(o.id))
  },

  declineOffer(o: MatchOffer): Promise<unknown> {
    this.attention(false)
    this.declined = true
    return this.actOn(requests.declineOffer(o.id), t('found.declined'))
  },

  // Shows the vote at once; a refusal puts the previous vote back.
  async vote(o: MatchOffer, choice: { map: string } | { fog: boolean }): Promise<void> {
    const s = this.s
    const kept = s.myVote
    const base = kept && kept.id === o.id ? (kept.v as VoteChoice) : {}
    s.myVote = { id: o.id as Id, v: { ...base, ...choice } }
    try {
      await this.request(requests.vote(o.id, choice as VoteBody))
    } catch (e) {
      s.myVote = kept
      this.toast(errorText(e))
    }
  },

  onGameStarted(): void {
    const s = this.s
    s.gameRunning = true
    if (s.run) s.run.gameAt = Date.now()
    if (s.closeOnLaunch) appWindow.hide().catch(() => {})
  },

  async onGameExit(): Promise<void> {
    const s = this.s
    s.gameRunning = false
    appWindow.show().catch(() => {})
    appWindow.setFocus().catch(() => {})
    if (s.solo) {
      s.solo = false
      return
    }
    const m = s.status.match
    if (m) {
      if (m.role === 'spectator') await this.stopWatching(m).catch(() => {})
      else if (m.state === 'READY' || m.state === 'RUNNING') s.crash = { at: Date.now(), matchId: m.matchId }
    }
    s.run = null
    void this.poll()
  },

  // PLAY AGAIN on a result: its queue again, or the lobbies for a mode without a queue.
  playAgain(): void {
    const r = this.s.post
    if (!r) return
    this.s.post = null
    if (!r.ranked && r.mode !== '2v2') {
      this.openTab('lobbies')
      return
    }
    const mode = r.ranked ? 'ranked' : 'casual'
    this.pref('mode', mode)
    void this.startQueue(mode)
  },

  closeResult(): void {
    this.s.post = null
  },
})
