// Application frame and sidebar.
import { t } from '../locale'
import { forgeVersion, parseTime } from '../records'
import { CONTACT_ADDRESS, DISCORD_INVITE, SUPPORT_PAGE, WEBSITE_DEFAULT } from '../settings'
import { packVersion } from '../store/rules/updates'
import type { Tab } from '../store/state'
import type { ViewContext } from './context'
import { clock, cssUrl } from './helpers'

export interface NavItem {
  id: Tab
  labelKey: string
  icon: string
}

export const navItems: readonly NavItem[] = [
  { id: 'play', labelKey: 'nav.play', icon: '/assets/pixelarticons/sword.svg' },
  { id: 'live', labelKey: 'nav.live', icon: '/assets/pixelarticons/eye.svg' },
  { id: 'lobbies', labelKey: 'nav.lobbies', icon: '/assets/pixelarticons/castle.svg' },
  { id: 'profile', labelKey: 'nav.profile', icon: '/assets/pixelarticons/user.svg' },
  { id: 'leaderboard', labelKey: 'nav.leaderboard', icon: '/assets/pixelarticons/trophy.svg' },
  { id: 'settings', labelKey: 'nav.settings', icon: '/assets/pixelarticons/settings-cog.svg' },
]

// Link handlers: the address stays the link's target, but the page never navigates itself.
function opener(x: ViewContext, target: string) {
  return (e?: Event) => {
    e?.preventDefault()
    void x.c.openLink(target)
  }
}

function navTag(x: ViewContext, id: Tab): string {
  if (id === 'live') {
    if (x.ingame) return t('common.you')
    return x.s.live.length > 0 ? String(x.s.live.length) : ''
  }
  if (id === 'leaderboard' && !x.rankedOn) return t('nav.soon')
  return ''
}

/** Game time: from the match's start, else from the run's connection. */
export function gameTime(x: ViewContext): string {
  const started = parseTime(x.m?.startedAt)
  const from = !Number.isNaN(started) ? started : x.run?.connectedAt
  return typeof from === 'number' ? clock(x.now - from) : '0:00'
}

export function filesLine(x: ViewContext): { filesColor: string; filesLabel: string } {
  const { s } = x
  const p = s.progress
  const updating = !!p && p.stage !== 'done'
  const required = !!s.info?.required
  const filesColor = required ? '#f19a0f' : updating ? '#fbeb3c' : '#55ff55'
  if (updating) return { filesColor, filesLabel: t('files.updating', { pct: Math.round((p.done / (p.total || 1)) * 100) }) }
  if (required) return { filesColor, filesLabel: t('files.launcherUpdate') }
  const pack = packVersion(s.ver)
  const name = pack !== undefined ? t('files.vdh', { version: pack.toUpperCase() }) : t('files.game')
  return { filesColor, filesLabel: t('files.ready', { name }) }
}

// The times on screen, apart from the rest: they change at every clock tick.
export function clockView(x: ViewContext) {
  const since = parseTime(x.q?.since)
  return {
    queueTime: x.inQueue && !Number.isNaN(since) ? clock(x.now - since) : '0:00',
    gameTime: gameTime(x),
  }
}

export function sidebarView(x: ViewContext) {
  const { s, c, q } = x
  const nav = navItems.map((item) => {
    const selected = s.tab === item.id
    return {
      id: item.id,
      label: t(item.labelKey),
      icon: item.icon,
      iconMask: cssUrl(item.icon),
      tag: navTag(x, item.id),
      selected,
      tileBg: selected ? '#f19a0f' : '#1c1b22',
      iconColor: selected ? '#380000' : '#9a9fc1',
      tileShadow: selected
        ? 'inset 0 2px 0 0 #fef481, inset 0 -2px 0 0 #a83208, 0 0 0 2px #380000'
        : 'inset 0 2px 0 0 rgba(255,255,255,.06), inset 0 -2px 0 0 rgba(0,0,0,.5)',
      bg: selected ? '#2a2420' : 'transparent',
      bar: selected ? 'inset 3px 0 0 0 #f19a0f' : 'none',
      color: selected ? '#fef481' : '#b7bcd6',
      onClick: () => c.openTab(item.id),
    }
  })
  let queueDesc = ''
  if (x.inQueue && q) {
    const modeName = x.modeOfQueue(q.queue).name
    const pretty = modeName.charAt(0).toUpperCase() + modeName.slice(1).toLowerCase()
    queueDesc = [pretty, c.regionLabel(q.region), t('queue.waiting', { n: x.queueOf(q.queue)?.waiting ?? 0 })].join(' · ')
  }
  const website = s.info?.website || WEBSITE_DEFAULT
  const contactUrl = 'mailto:' + CONTACT_ADDRESS
  return {
    nav,
    queueTitle: t('queue.title'),
    queueCancel: t('common.cancel'),
    inMatchText: t('play.inMatch'),
    discordTitle: t('nav.discordTitle'),
    discordAlt: t('nav.discord'),
    discordPicture: '/assets/discord.png',
    tutorialText: t('nav.tutorial'),
    supportTitle: t('nav.supportTitle'),
    supportBody: t('nav.supportBody'),
    websiteText: t('nav.website'),
    emailText: t('nav.email'),
    inQueue: x.inQueue,
    queueDesc,
    onCancelQueue: () => void c.cancelQueue(),
    inGameBadge: x.ingame,
    discordUrl: DISCORD_INVITE,
    onDiscord: opener(x, DISCORD_INVITE),
    onTutorial: () => void c.playSolo(true),
    supportUrl: SUPPORT_PAGE,
    onSupport: opener(x, SUPPORT_PAGE),
    ...filesLine(x),
    engineLabel: t('files.engine', { forge: forgeVersion(s.ver) }),
    websiteUrl: website,
    onWebsite: opener(x, website),
    contactEmail: CONTACT_ADDRESS,
    contactUrl,
    onContact: opener(x, contactUrl),
  }
}
