// Match found, vote and crash dialogs.
import { t } from '../locale'
import { candidateArt, offerAccepted, offerPlayers, offerTotal, offerVoted, parseTime } from '../records'
import type { MatchOffer, VoteChoice } from '../records'
import type { ViewContext } from './context'
import { MAX_PIPS, clock, cssUrl } from './helpers'
import { matchDesc } from './starting'

/** The accept phase the bar is drawn over. */
export const ACCEPT_SPAN = 15000
const RED_BELOW = 5000

function timerColor(left: number): string {
  return left < RED_BELOW ? '#ff6a4d' : '#f19a0f'
}

function seconds(left: number): string {
  return `${Math.ceil(left / 1000)}S`
}

const PICKED = { shadow: 'inset 0 0 0 3px #f19a0f, 0 0 20px rgba(241,154,15,.25)', color: '#fef481' }
const UNPICKED = { shadow: 'inset 0 0 0 2px #2c2a33', color: '#e7e9f5' }

/** The service's count with the pending own vote folded in. */
export function shownCount<T>(service: number | null | undefined, value: T, recorded: T | undefined, own: T | undefined): number {
  let n = service ?? 0
  if (recorded === value && own !== value) n -= 1
  if (own === value && recorded !== value) n += 1
  return n
}

export function ownVote(x: ViewContext, o: MatchOffer): { recorded: VoteChoice; own: VoteChoice } {
  const recorded: VoteChoice = {}
  if (o.myVote?.map != null) recorded.map = o.myVote.map
  if (o.myVote?.fog != null) recorded.fog = o.myVote.fog
  const mine = x.s.myVote
  const own = mine && mine.id === o.id ? { ...recorded, ...(mine.v as VoteChoice) } : recorded
  return { recorded, own }
}

function serverNow(x: ViewContext): number {
  return x.now + (x.c.skew || 0)
}

export function foundView(x: ViewContext) {
  const o = x.status.offer ?? null
  const players = o ? offerPlayers(o) : 2
  const accepted = o ? offerAccepted(o) : 0
  const left = o ? Math.max(0, parseTime(o.expiresAt) - serverNow(x)) || 0 : 0
  const pips = Array.from({ length: Math.min(players, MAX_PIPS) }, (_, i) =>
    i < accepted
      ? { filled: true, bg: '#1d5a1d', color: '#b9ffb9', mark: '', shadow: 'inset 0 3px 0 0 #55ff55, inset 0 -3px 0 0 #0b2a0b' }
      : { filled: false, bg: '#14131a', color: '#3c3e5a', mark: '?', shadow: 'inset 0 3px 0 0 rgba(0,0,0,.6)' },
  )
  return {
    matchDesc: matchDesc(x),
    foundTitle: t('found.title'),
    foundPips: pips,
    foundAccepted: t('found.accepted', { n: accepted, total: players }),
    foundBarPct: Math.min(100, (left / ACCEPT_SPAN) * 100),
    foundSeconds: seconds(left),
    foundTimerColor: timerColor(left),
    foundAnswered: !!o?.accepted,
    foundWaiting: t('found.waiting'),
    foundDecline: t('found.decline'),
    foundAccept: t('found.accept'),
    onAccept: () => {
      if (o) void x.c.acceptOffer(o)
    },
    onDecline: () => {
      if (o) void x.c.declineOffer(o)
    },
  }
}

export function voteView(x: ViewContext) {
  const { c, s } = x
  const o = x.status.offer ?? null
  const end = parseTime(o?.voteEndsAt)
  const left = o && !Number.isNaN(end) ? Math.max(0, end - serverNow(x)) : 0
  const span = c.voteSpan || 15000
  const { recorded, own } = o ? ownVote(x, o) : { recorded: {}, own: {} as VoteChoice }
  const fogOffered = !!o?.fogVotes
  const count = (n: number) => (n === 0 ? '' : String(n))

  const maps = (o?.candidates ?? []).slice(0, 3).map((cand) => {
    const picked = own.map === cand.folder
    const lookOf = picked ? PICKED : UNPICKED
    return {
      folder: cand.folder,
      picture: cssUrl(candidateArt(s.maps, s.info, cand)),
      name: (cand.name || c.mapName(cand.folder)).toUpperCase(),
      yours: picked,
      count: count(shownCount(o?.mapVotes?.[cand.folder], cand.folder, recorded.map, own.map)),
      shadow: lookOf.shadow,
      nameColor: lookOf.color,
      onClick: () => {
        if (o) void c.vote(o, { map: cand.folder })
      },
    }
  })
  const fog = fogOffered
    ? ([
        [true, 'vote.fogOn', 'vote.fogOnHint', o?.fogVotes?.on],
        [false, 'vote.fogOff', 'vote.fogOffHint', o?.fogVotes?.off],
      ] as const).map(([value, label, hint, n]) => {
        const picked = own.fog === value
        const lookOf = picked ? PICKED : UNPICKED
        return {
          value,
          label: t(label),
          hint: t(hint),
          yours: picked,
          count: count(shownCount(n, value, recorded.fog, own.fog)),
          shadow: lookOf.shadow,
          nameColor: lookOf.color,
          onClick: () => {
            if (o) void c.vote(o, { fog: value })
          },
        }
      })
    : []
  const voted = (o ? offerVoted(o) : 0) + (recorded.map === undefined && own.map !== undefined ? 1 : 0)
  const complete = own.map !== undefined && (!fogOffered || own.fog !== undefined)
  const ask = complete ? t('vote.waitingOthers') : fogOffered ? t('vote.pickMapFog') : t('vote.pickMap')
  return {
    voteKicker: t('vote.kicker', { match: matchDesc(x) }),
    voteTitle: t('vote.title'),
    voteSeconds: seconds(left),
    voteBarPct: Math.min(100, (left / span) * 100),
    voteTimerColor: timerColor(left),
    voteMapHeading: t('common.map'),
    voteMaps: maps,
    voteFogShown: fogOffered,
    voteFogHeading: t('vote.fog'),
    voteFog: fog,
    voteYours: t('vote.yours'),
    voteFooter: `${t('vote.voted', { n: voted, total: o ? offerTotal(o) : 2 })} · ${ask}`,
    voteTies: t('vote.ties'),
  }
}

export function crashView(x: ViewContext) {
  const { s, c, m } = x
  const left = !!s.crash?.left
  // Without an instance the match is named by its map, never by a bare placeholder.
  const where = m?.instance ? m.instance.toUpperCase() : m ? c.mapName(m.map).toUpperCase() : ''
  return {
    crashLabel: left ? t('ingame.title') : t('crash.title'),
    crashTitle: left ? t('crash.left') : t('crash.closed'),
    crashBody: t('crash.body', { map: where }),
    crashTimeLabel: t('crash.timeLeft'),
    crashTime: clock(c.rejoinDeadline(m) - x.now),
    crashLeave: t('crash.leave'),
    crashLog: t('crash.log'),
    crashRejoin: t('crash.rejoin'),
    onCrashLeave: () => void c.leaveMatch(),
    onCrashLog: () => c.openCrashLog(),
    onRejoin: () => c.rejoin(),
  }
}
