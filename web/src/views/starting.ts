// Match start overlay and in-game panel.
import { t } from '../locale'
import { playModeByQueue } from '../records'
import type { MatchInfo } from '../records'
import type { TimelineRow } from '../store/controller'
import type { ViewContext } from './context'
import { MAX_HEADS, avatarUrl, clock, cssUrl, modeLabel } from './helpers'

const HERO = '/assets/hero-cavern.webp'

/** The match line of the in-game panel and the offer dialogs. */
export function matchDesc(x: ViewContext): string {
  const { c, m } = x
  if (m) {
    return [
      `${t(m.ranked ? 'mode.ranked' : 'mode.casual')} ${modeLabel(m.mode)}`,
      c.regionLabel(m.region).toUpperCase(),
      c.mapName(m.map).toUpperCase(),
    ].join(' · ')
  }
  const o = x.status.offer
  if (o) {
    const pm = playModeByQueue(o.queue)
    const mode = o.mode ? modeLabel(o.mode) : pm.sub.split(' · ')[0]
    return `${pm.name} ${mode} · ${c.regionLabel(o.region).toUpperCase()}`
  }
  return ''
}

/** The match's map picture when the map list has one, else the cavern. */
export function matchBackdrop(x: ViewContext, m: MatchInfo | null): string {
  const known = m && x.s.maps.find((mi) => mi.folder === m.map)
  return cssUrl(known && known.image ? x.c.art(m.map) : HERO)
}

type StepState = 'done' | 'active' | 'idle'

interface StepView {
  key: string
  label: string
  detail: string
  right: string
  hasBar: boolean
  barPct: number
  barFill: string
  state: StepState
  /** share of an active step done, for the overall bar */
  frac: number
  bg: string
  shadow: string
  opacity: number
  markBg: string
  markAnimation: string
  labelColor: string
  detailColor: string
  rightColor: string
}

const STRIPES = 'repeating-linear-gradient(90deg, #f19a0f 0px, #f19a0f 12px, #dd6003 12px, #dd6003 14px)'

function stateOf(row: TimelineRow): StepState {
  if (!row || row[0] == null) return 'idle'
  return row[1] != null ? 'done' : 'active'
}

function elapsed(row: TimelineRow, now: number): number {
  if (!row || row[0] == null) return 0
  return (row[1] ?? now) - row[0]
}

function look(state: StepState) {
  if (state === 'done')
    return { bg: 'transparent', shadow: 'none', opacity: 1, markBg: '#1d5a1d', markAnimation: 'none', labelColor: '#b7bcd6', detailColor: '#7b7fa3', rightColor: '#55ff55' }
  if (state === 'active')
    return {
      bg: 'rgba(241,154,15,.10)',
      shadow: 'inset 0 0 0 2px rgba(241,154,15,.4)',
      opacity: 1,
      markBg: '#f19a0f',
      markAnimation: 'vdh-blink .8s steps(1) infinite',
      labelColor: '#fef481',
      detailColor: '#cfd3e8',
      rightColor: '#f19a0f',
    }
  return { bg: 'transparent', shadow: 'none', opacity: 0.5, markBg: '#1e1d26', markAnimation: 'none', labelColor: '#9a9fc1', detailColor: '#7b7fa3', rightColor: '#f19a0f' }
}

export function startingView(x: ViewContext) {
  const { s, c, m, now } = x
  const run = x.run
  const rejoin = !!run?.rejoin
  const tl = x.tl
  const [lock, server, map, files, ready, launch] = [0, 1, 2, 3, 4, 5].map((i) => tl[i] ?? null)
  const progress = s.progress && s.progress.stage !== 'done' ? s.progress : null
  const players = m?.players ?? []
  const instance = (m?.instance ?? '').toUpperCase()

  const step = (key: string, row: TimelineRow, label: string, texts: { done: string; active: string; idle: string }, right = '', bar?: { done: number; active: number }): StepView => {
    const state = stateOf(row)
    const shows = bar !== undefined && (key !== 'files' || state !== 'done')
    const frac = shows ? bar.active / 100 : Math.min(1, elapsed(row, now) / 1500)
    return {
      key,
      label,
      detail: texts[state],
      right,
      hasBar: shows,
      barPct: bar ? Math.round(state === 'done' ? bar.done : state === 'active' ? bar.active : 0) : 0,
      barFill: state === 'done' ? '#2fa02f' : STRIPES,
      state,
      frac,
      ...look(state),
    }
  }

  const latency = m ? s.pings[m.region] : null
  const mapElapsed = elapsed(map, now)
  const filesState = stateOf(files)
  const rows: StepView[][] = [
    [
      step('lock', lock, t(rejoin ? 'start.rejoining' : 'start.locked'), {
        done: rejoin ? t('start.slotOpen') : t('start.allAccepted', { n: players.length }),
        active: t('start.confirming'),
        idle: t('start.confirming'),
      }),
    ],
    [
      step(
        'server',
        server,
        t('start.serverFound'),
        { done: t('start.serverReserved', { server: instance }), active: t('start.findingServer'), idle: '' },
        stateOf(server) === 'done' ? `${typeof latency === 'number' ? latency : '—'} ${t('common.ms')}` : '',
      ),
    ],
    [
      step(
        'map',
        map,
        t('start.loadingMap', { map: m ? c.mapName(m.map) : '' }),
        { done: t('start.mapReady'), active: t('start.mapLoading'), idle: '' },
        stateOf(map) === 'idle' ? '' : clock(mapElapsed),
        { done: 100, active: Math.min(92, (mapElapsed / 60000) * 100) },
      ),
      step(
        'files',
        files,
        t('start.files'),
        {
          done: t('start.upToDate'),
          active: progress?.downloading ? t('start.downloading') : t('start.verifying'),
          idle: '',
        },
        filesState === 'done'
          ? typeof run?.files === 'number'
            ? t('start.fileCount', { n: run.files })
            : ''
          : filesState === 'active' && progress
            ? `${progress.done} / ${progress.total}`
            : '',
        { done: 100, active: progress && progress.total ? (progress.done / progress.total) * 100 : 0 },
      ),
    ],
    [step('ready', ready, t('start.ready'), { done: t('start.everyoneIn'), active: t('start.joining'), idle: t('start.waiting') })],
    [
      step('launch', launch, t('start.launching'), {
        active: t('start.opening'),
        done: launchIdle(x),
        idle: launchIdle(x),
      }),
    ],
  ]

  // Overall: 1 per ended step, 0.9 of its fraction for an active one.
  let sum = 0
  for (const row of rows.flat()) {
    if (row.state === 'done') sum += 1
    else if (row.state === 'active') sum += 0.9 * row.frac
  }

  const myTeam = players.find((p) => p.name === x.name)?.team ?? players[0]?.team
  const head = (p: { name: string }, ring: string) => ({
    name: p.name,
    head: avatarUrl(p.name, 36),
    ring,
    color: p.name === x.name ? '#fef481' : '#e7e9f5',
  })
  const teamA = players.filter((p) => p.team === myTeam).slice(0, MAX_HEADS).map((p) => head(p, '#f19a0f'))
  const teamB = players.filter((p) => p.team !== myTeam).slice(0, MAX_HEADS).map((p) => head(p, '#dd3a1e'))

  const launchEnded = stateOf(launch) === 'done'
  return {
    startingBg: matchBackdrop(x, m),
    startingKicker: launchEnded ? t('start.inGame') : rejoin ? t('start.rejoiningTitle') : t('start.title'),
    startingTitle: m ? c.mapName(m.map).toUpperCase() : '',
    startingSub: m
      ? `${t(m.ranked ? 'mode.ranked' : 'mode.casual')} ${modeLabel(m.mode)} · ${c.regionLabel(m.region).toUpperCase()} · ${instance}`
      : '',
    teamA,
    teamB,
    hasTeamB: teamB.length > 0,
    vsText: t('common.vs'),
    startRows: rows,
    startPct: Math.round(Math.min(100, (sum / 6) * 100)),
  }
}

export function ingameView(x: ViewContext) {
  return {
    matchDesc: matchDesc(x),
    ingameBg: matchBackdrop(x, x.m),
    ingameTitle: t('ingame.title'),
    ingameBody: t('ingame.body'),
  }
}

function launchIdle(x: ViewContext): string {
  if (x.m?.role === 'spectator') return t('start.spectator')
  return t(x.s.fullscreen ? 'start.fullscreen' : 'start.windowed')
}
