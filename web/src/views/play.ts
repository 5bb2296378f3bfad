// Play screen, queue and the top banner.
import { grouped, t } from '../locale'
import { blocksQueue, parseTime, playModeById, playModes, punishmentReason, punishmentTitle } from '../records'
import type { ViewContext } from './context'
import { pingColor } from './helpers'
import { lobbyCapacity } from '../store/rules/room'

const GOLD_ACCENT = { accent: '#f19a0f', bg: 'rgba(47,36,24,.95)' }
const RED_ACCENT = { accent: '#ff6a4d', bg: 'rgba(48,14,14,.94)' }

const GOLD_BUTTON = {
  bg: '#f19a0f',
  color: '#380000',
  shadow: 'inset 0 5px 0 0 #fef481, inset 0 -5px 0 0 #dd6003, 0 0 0 3px #380000, 0 7px 0 0 #7a2c06, 0 16px 40px rgba(221,96,3,.35)',
}
const GREY_BUTTON = {
  bg: '#2a2930',
  color: '#8a8fb3',
  shadow: 'inset 0 3px 0 0 rgba(255,255,255,.05), inset 0 -4px 0 0 rgba(0,0,0,.5), 0 0 0 3px #14131a',
}

// A punishment's end in the system's local date-and-time form.
function localDateTime(ms: number): string {
  return new Date(ms).toLocaleString()
}

export function bannerView(x: ViewContext) {
  const { s, c } = x
  const info = s.info
  const punishment = x.status.punishment
  const pending = !!info?.update || !!s.modUpdate
  let b: { title: string; body: string; action: string; accent: string; bg: string } | null = null
  if (info?.required) {
    b = { title: t('banner.required'), body: t('banner.tooOld', { version: info.version }), action: t('banner.restart'), ...GOLD_ACCENT }
  } else if (punishment) {
    let title = punishmentTitle(punishment)
    const until = parseTime(punishment.expiresAt)
    if (!Number.isNaN(until)) title += ' ' + t('banner.until', { date: localDateTime(until) }).toUpperCase()
    b = { title, body: punishmentReason(punishment), action: '', ...RED_ACCENT }
  } else if (s.down) {
    b = { title: t('banner.offline'), body: t('banner.offlineBody'), action: t('common.retry'), ...RED_ACCENT }
  } else if (pending) {
    const body = info?.update
      ? t('banner.launcherOut', { version: info.update })
      : s.modUpdate === 'mods'
        ? t('banner.modsOut')
        : t('banner.vdhOut', { version: String(s.modUpdate).toUpperCase() })
    b = { title: t('banner.available'), body, action: t('banner.restart'), ...GOLD_ACCENT }
  }
  return {
    hasBanner: b !== null,
    bannerTitle: b?.title ?? '',
    bannerBody: b?.body ?? '',
    bannerAction: b?.action ?? '',
    bannerHasAction: !!b?.action,
    bannerAccent: b?.accent ?? '',
    bannerBg: b?.bg ?? '',
    onBannerAction: () => {
      if (info?.required || (pending && !s.down)) c.restartForUpdate()
      else if (s.down) {
        c.toast(t('banner.checking'))
        void c.poll()
      }
    },
  }
}

// The rank lines of the play and profile screens.
export function rankView({ player, rankedOn }: ViewContext) {
  return {
    rankName: (rankedOn ? String(player.rank || t('home.unranked')) : t('home.unranked')).toUpperCase(),
    rankLine: rankedOn ? t('home.rankRp', { rp: grouped(Number(player.points) || 0) }) : t('home.ladderSoon'),
  }
}

export function playView(x: ViewContext) {
  const { s, c, status, player, rankedOn } = x
  const down = s.down
  const hasMatch = !!x.m
  const blocked = down || blocksQueue(status.punishment)
  const needsUpdate = c.needsUpdate()
  const required = !!s.info?.required
  const mode = playModeById(s.mode)
  const stats = s.stats

  const onlineText =
    down || !stats
      ? t('home.playersOnlineUnknown')
      : t(stats.online === 1 ? 'home.playerOnline' : 'home.playersOnline', { n: grouped(stats.online) })
  const queueCountText = down || !stats ? t('queue.inQueueUnknown') : t('queue.inQueue', { n: grouped(stats.inQueue) })
  const openLobbies =
    down || status.lobby ? 0 : s.lobbyList.filter((l) => l.public && l.players < lobbyCapacity(l)).length

  const modes = playModes.map((pm) => {
    const selected = mode.id === pm.id
    const locked = pm.id === 'ranked' && !rankedOn
    const disabled = x.inQueue || hasMatch || locked
    return {
      id: pm.id,
      name: pm.name,
      sub: locked ? t('mode.soon') : pm.sub,
      selected,
      disabled,
      bg: selected ? '#2f2418' : 'rgba(28,27,33,.92)',
      nameColor: selected ? '#fef481' : '#9a9fc1',
      subColor: selected ? '#f19a0f' : '#8a8fb3',
      shadow: selected
        ? 'inset 0 3px 0 0 #f19a0f, inset 0 -3px 0 0 rgba(0,0,0,.55), 0 0 0 2px rgba(241,154,15,.25)'
        : 'inset 0 3px 0 0 rgba(255,255,255,.05), inset 0 -3px 0 0 rgba(0,0,0,.55)',
      opacity: disabled && !selected ? 0.45 : 1,
      onClick: () => c.chooseMode(pm.id),
    }
  })

  const pingText = (code: string) => {
    const ms = s.pings[code]
    return `${typeof ms === 'number' ? ms : '—'} ${t('common.ms')}`
  }
  const regionLocked = x.inQueue || hasMatch
  const regionRows = s.regions.map((r) => ({
    code: r.code,
    name: r.name,
    players: typeof r.players === 'number' ? t('home.regionPlayers', { n: grouped(r.players) }) : '',
    ping: pingText(r.code),
    pingColor: pingColor(s.pings[r.code]),
    bg: r.code === s.region ? '#2f2418' : 'transparent',
    onClick: () => c.chooseRegion(r.code),
  }))

  // Later rules override earlier ones.
  const regionCode = s.region ? s.region.toUpperCase() : '—'
  let label = t('play.play')
  let sub = `${mode.name} · ${regionCode}`
  let look = GOLD_BUTTON
  if (mode.id === 'ranked' && player.rankedUnlocked === false) sub = t('play.rankedLocked')
  if (required) {
    label = t('play.update')
    sub = t('play.restartToUpdate')
  }
  if (blocked) {
    sub = down ? t('common.serversOffline') : t('play.cantQueue')
    look = GREY_BUTTON
  } else if (needsUpdate && !required) {
    sub = t('play.restartToUpdate')
    look = GREY_BUTTON
  }
  if (x.ingame || (hasMatch && !s.crash)) {
    label = t('play.inMatch')
    sub = t('play.finishGame')
    look = GREY_BUTTON
  } else if (s.solo) {
    label = t('play.soloOpen')
    sub = t('play.closeSolo')
    look = GREY_BUTTON
  }
  const playDisabled = blocked || (needsUpdate && !required) || hasMatch || (mode.id === 'ranked' && !rankedOn)

  return {
    ...bannerView(x),
    chipText: down ? t('common.serversOffline') : t('common.serversOnline'),
    chipColor: down ? '#ff6a4d' : '#55ff55',
    gameName: t('common.gameName'),
    titlePicture: '/assets/title.png',
    rankPicture: '/assets/crossed_swords.png',
    accountName: x.name,
    accountHead: x.headUrl,
    accountLabel: t('common.microsoftAccount'),
    ...rankView(x),
    onlineText,
    queueCountText,
    hasOpenLobbies: openLobbies > 0,
    openLobbiesText: openLobbies === 1 ? t('home.openLobby', { n: 1 }) : t('home.openLobbies', { n: openLobbies }),
    onOpenLobbies: () => c.openTab('lobbies'),
    modes,
    regionLabelText: t('home.region'),
    regionCode,
    regionPing: pingText(s.region),
    regionPingColor: pingColor(s.pings[s.region]),
    regionLocked,
    regionMenuOpen: s.regionOpen && !regionLocked,
    regionRows,
    regionHint: t('home.regionHint'),
    onToggleRegion: () => {
      if (!regionLocked) c.toggleRegionMenu()
    },
    showQueueBox: x.inQueue,
    queueBoxTitle: t('queue.title'),
    queueBoxCancel: t('common.cancel'),
    onCancelQueue: () => void c.cancelQueue(),
    playLabel: label,
    playSub: sub,
    playBg: look.bg,
    playColor: look.color,
    playShadow: look.shadow,
    playDisabled,
    onPlay: () => void c.startQueue(mode.id),
    freePlayLabel: t('play.freePlay'),
    freePlaySub: t('play.freePlaySub'),
    freePlayDisabled: s.solo || s.gameRunning || x.inQueue || hasMatch,
    onFreePlay: () => void c.playSolo(),
  }
}
