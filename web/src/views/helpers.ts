// View helpers shared by the screen builders: pure functions of their arguments.
import { t } from '../locale'
import { factionPictures, parseTime } from '../records'
import { AVATAR_SERVICE } from '../settings'

// 4503 s gives "75:03": minutes are not capped.
export function clock(ms: number): string {
  const seconds = Math.max(0, Math.floor(ms / 1000))
  const minutes = Math.floor(seconds / 60)
  return `${minutes}:${String(seconds % 60).padStart(2, '0')}`
}

export function pingColor(ms: number | null | undefined): string {
  if (ms === null || ms === undefined) return '#ff6a4d'
  if (ms < 60) return '#55ff55'
  if (ms < 150) return '#fbeb3c'
  return '#ff6a4d'
}

export function avatarUrl(name: string | null | undefined, size = 32): string {
  return `${AVATAR_SERVICE}/avatar/${encodeURIComponent(name ? name : 'steve')}/${size}`
}

export function factionHead(faction: string | null | undefined, name: string | null | undefined): string {
  const key = typeof faction === 'string' ? faction.toLowerCase() : ''
  return Object.hasOwn(factionPictures, key) ? factionPictures[key]! : avatarUrl(name, 32)
}

export function signedText(n: number): string {
  return n > 0 ? `+${n}` : String(n)
}

export function modeLabel(mode: string | null | undefined): string {
  if (typeof mode !== 'string') return ''
  const ffa = /^ffa_(\d)$/.exec(mode)
  const text = ffa ? t('mode.ffa').replace('$1', ffa[1]!) : mode
  return text.toUpperCase()
}

// What a screen draws of a count or a list of players the service sends: the count itself
// still shows as a number.
export const MAX_PIPS = 16
export const MAX_SEATS = 16
export const MAX_HEADS = 8

/** A share as a CSS percentage, kept within 0 and 100. */
export function percent(part: number, whole: number): string {
  return `${whole > 0 ? Math.min(100, Math.max(0, Math.round((part / whole) * 100))) : 0}%`
}

export function timeAgo(date: string | null | undefined, now: number): string {
  const h = (now - parseTime(date)) / 3_600_000
  // An absent or unreadable date shows nothing rather than "NaND AGO".
  if (Number.isNaN(h)) return ''
  if (h < 1) return t('time.minutesAgo', { n: Math.max(1, Math.round(h * 60)) })
  if (h < 24) return t('time.hoursAgo', { n: Math.round(h) })
  if (h < 48) return t('time.yesterday')
  return t('time.daysAgo', { n: Math.round(h / 24) })
}

// A changelog with its light markup stripped, line by line.
export function cleanNotes(text: string | null | undefined): string {
  return (text ?? '')
    .split(/\r?\n/)
    .filter((line) => !/^[ \t]*[-=_*]{3,}[ \t]*$/.test(line))
    .map((line) =>
      line
        .replace(/^[ \t]*#*[ \t]*/, '')
        .replace(/^[-*][ \t]+/, '• ')
        .replace(/\*\*|__|`/g, '')
        .replace(/\[([^\]]*)\]\([^)]*\)/g, '$1')
        .trim(),
    )
    .filter((line) => line !== '')
    .join('\n')
}

export interface ChipStyle {
  bg: string
  color: string
  shadow: string
}

export function chipStyle(selected: boolean): ChipStyle {
  return selected
    ? { bg: '#2f2418', color: '#fef481', shadow: 'inset 0 -3px 0 0 #f19a0f' }
    : { bg: '#1c1b21', color: '#9a9fc1', shadow: 'inset 0 -3px 0 0 rgba(0,0,0,.5)' }
}

export interface SwitchStyle {
  bg: string
  knob: string
  label: string
  color: string
}

export function switchStyle(on: boolean): SwitchStyle {
  return on
    ? { bg: '#f19a0f', knob: '22px', label: t('common.on'), color: '#fef481' }
    : { bg: '#14131a', knob: '0px', label: t('common.off'), color: '#8a8fb3' }
}

// A picture address as a CSS url() value: always quoted, with quotes, backslashes and
// line breaks escaped, so a service address cannot end the value early.
export function cssUrl(address: string | null | undefined): string {
  const escaped = String(address ?? '').replace(/[\\"\u0000-\u001f\u007f]/g, (ch) =>
    ch === '\\' || ch === '"' ? '\\' + ch : '\\' + ch.charCodeAt(0).toString(16) + ' ',
  )
  return `url("${escaped}")`
}
