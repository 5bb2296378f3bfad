// The settings tab.
import { avatarUrl, chipStyle, cssUrl, pingColor, switchStyle } from './helpers'
import { languageList, languageLocked, lookupText } from '../locale'
import { packVersion } from '../store/rules/updates'
import { resolutions } from '../records'
import type { ViewContext } from './context'
import type { AppState } from '../store/state'

export interface SettingsController {
  pref(name: string, value: unknown): void
  toggleDiscordPresence(): unknown
  toggleLadder(): unknown
  chooseDefaultRegion(code: string): unknown
  openFolder(path: string): unknown
  moveGame(): unknown
  repair(): unknown
  signOut(): unknown
  chooseLanguage(code: string): unknown
}

export interface SettingsInput {
  ram: number
  res: string
  fullscreen: boolean
  closeOnLaunch: boolean
  discordPresence: boolean
  defRegion: string
  region: string
  regions: { code: string }[]
  pings: Record<string, number | null | undefined>
  player: { optOut?: boolean | null }
  gameDir: string
  moving?: boolean
  packs: number[] | null
  info: AppState['info']
  ver: AppState['ver']
}

export const PACK_FOLDERS = [
  { key: 'mods', label: 'settings.mods', icon: 'box', folder: 'mods', unit: 'settings.file' },
  { key: 'shaders', label: 'settings.shaders', icon: 'sun', folder: 'shaderpacks', unit: 'settings.pack' },
  { key: 'resourcepacks', label: 'settings.resourcePacks', icon: 'image', folder: 'resourcepacks', unit: 'settings.pack' },
]

export function ramCell(i: number, ram: number) {
  const filled = i <= ram
  const high = i > 12
  return {
    key: i,
    title: lookupText('settings.gb', { n: i }),
    bg: filled ? (high ? '#dd6003' : '#f19a0f') : '#24232c',
    shadow: filled
      ? `inset 0 3px 0 0 ${high ? '#f19a0f' : '#fef481'}, inset 0 -3px 0 0 #a83208`
      : i === 6
        ? 'inset 0 0 0 2px #55ff55'
        : 'inset 0 3px 0 0 rgba(0,0,0,.4)',
  }
}

export function ramHint(ram: number): { text: string; color: string } {
  if (ram < 4) return { text: lookupText('settings.ramLow'), color: '#ff6a4d' }
  if (ram > 12) return { text: lookupText('settings.ramHigh'), color: '#f19a0f' }
  if (ram === 6) return { text: '6 GB · RECOMMENDED', color: '#55ff55' }
  return { text: lookupText('settings.ramRecommended'), color: '#55ff55' }
}

export function countLine(count: number | undefined, unitKey: string): string {
  if (count === undefined) return ''
  return `${count} ${lookupText(unitKey)}${count === 1 ? '' : 'S'}`
}

// A switch row's keys: bg, knob, label and colour from the switch look, its state for
// assistive technology, and its click.
function switchKeys<P extends string>(prefix: P, on: boolean, onClick: () => void) {
  const st = switchStyle(on)
  const cap = (prefix[0].toUpperCase() + prefix.slice(1)) as Capitalize<P>
  return {
    [`${prefix}Bg`]: st.bg,
    [`${prefix}Knob`]: st.knob,
    [`${prefix}Label`]: st.label,
    [`${prefix}Color`]: st.color,
    [`${prefix}On`]: on,
    [`on${cap}`]: onClick,
  } as { [K in `${P}Bg` | `${P}Knob` | `${P}Label` | `${P}Color`]: string } & { [K in `${P}On`]: boolean } & {
    [K in `on${Capitalize<P>}`]: () => void
  }
}

export function settingsKeys(c: SettingsController, d: SettingsInput) {
  const pv = packVersion(d.ver)
  const langLocked = languageLocked()
  const hint = ramHint(d.ram)
  return {
    settingsVersion:
      lookupText('settings.version', { version: d.info?.version ?? '?' }) +
      (pv ? ` · ${lookupText('files.vdh', { version: pv.toUpperCase() })}` : ''),
    ramLabel: lookupText('settings.gb', { n: d.ram }),
    ramCells: Array.from({ length: 15 }, (_, k) => {
      const i = k + 2
      return { ...ramCell(i, d.ram), onClick: () => c.pref('ram', i) }
    }),
    ramHint: hint.text,
    ramHintColor: hint.color,
    resChips: Object.keys(resolutions).map((key) => ({
      key,
      label: `${resolutions[key][1]}p`,
      sub: key.replace(/ /g, ''),
      ...chipStyle(key === d.res),
      onClick: () => c.pref('res', key),
    })),
    ...switchKeys('fs', !!d.fullscreen, () => c.pref('fullscreen', !d.fullscreen)),
    ...switchKeys('cl', !!d.closeOnLaunch, () => c.pref('closeOnLaunch', !d.closeOnLaunch)),
    ...switchKeys('dp', !!d.discordPresence, () => void c.toggleDiscordPresence()),
    ...switchKeys('lb', !d.player.optOut, () => void c.toggleLadder()),
    defRegions: d.regions.map((r) => {
      const ms = d.pings[r.code]
      return {
        key: r.code,
        label: (r.code ?? '').toUpperCase(),
        ping: `${typeof ms === 'number' ? ms : '—'} ${lookupText('common.ms')}`,
        pingColor: pingColor(ms),
        ...chipStyle(d.defRegion ? r.code === d.defRegion : r.code === d.region),
        onClick: () => void c.chooseDefaultRegion(r.code),
      }
    }),
    gameDir: d.gameDir,
    onOpenDir: () => void c.openFolder(d.gameDir),
    moveLabel: lookupText(d.moving ? 'settings.moving' : 'settings.change'),
    onMoveDir: () => {
      if (!d.moving) void c.moveGame()
    },
    onRepair: () => void c.repair(),
    packFolders: PACK_FOLDERS.map((p, i) => ({
      key: p.key,
      label: lookupText(p.label),
      icon: cssUrl(`/assets/pixelarticons/${p.icon}.svg`),
      count: countLine(d.packs ? d.packs[i] : undefined, p.unit),
      open: lookupText('settings.openFolderArrow'),
      onClick: () => void c.openFolder(`${d.gameDir}/${p.folder}`),
    })),
    langs: languageList().map((l) => ({ code: l.code, name: l.name, selected: l.current })),
    langLocked,
    langOpacity: langLocked ? '.6' : '1',
    langHint: lookupText(langLocked ? 'settings.moreLanguages' : 'settings.languageHint'),
    onLang: (code: string) => void c.chooseLanguage(code),
    onSignOut: () => void c.signOut(),
  }
}

export function settingsView(x: ViewContext) {
  const s = x.s
  return {
    ...settingsKeys(x.c, { ...s, player: x.player }),
    settingsName: x.name,
    settingsHead: avatarUrl(x.name, 40),
  }
}
