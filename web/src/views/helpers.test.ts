import { describe, expect, it } from 'vitest'
import {
  avatarUrl,
  chipStyle,
  cleanNotes,
  clock,
  cssUrl,
  factionHead,
  modeLabel,
  pingColor,
  signedText,
  switchStyle,
  timeAgo,
} from './helpers'

describe('clock', () => {
  it.each([
    [0, '0:00'],
    [999, '0:00'],
    [61_000, '1:01'],
    [4_503_000, '75:03'],
    [-5000, '0:00'],
  ])('%i ms', (ms, text) => {
    expect(clock(ms)).toBe(text)
  })
})

describe('pingColor', () => {
  it.each([
    [null, '#ff6a4d'],
    [undefined, '#ff6a4d'],
    [0, '#55ff55'],
    [59, '#55ff55'],
    [60, '#fbeb3c'],
    [149, '#fbeb3c'],
    [150, '#ff6a4d'],
  ])('%s', (ms, color) => {
    expect(pingColor(ms)).toBe(color)
  })
})

describe('heads', () => {
  it.each([
    ['Ava', 64, 'https://mc-heads.net/avatar/Ava/64'],
    ['', 32, 'https://mc-heads.net/avatar/steve/32'],
    ['a b/c?', 36, 'https://mc-heads.net/avatar/a%20b%2Fc%3F/36'],
  ])('avatarUrl(%j, %i)', (name, size, url) => {
    expect(avatarUrl(name, size)).toBe(url)
  })

  it('avatarUrl defaults to 32 pixels', () => {
    expect(avatarUrl(null)).toBe('https://mc-heads.net/avatar/steve/32')
  })

  it.each([
    ['villagers', 'Bot', '/assets/villager.png'],
    ['MONSTERS', 'Bot', '/assets/creeper.png'],
    ['Piglins', 'Bot', '/assets/grunt.png'],
    ['dragons', 'Ava', 'https://mc-heads.net/avatar/Ava/32'],
    [null, 'Ava', 'https://mc-heads.net/avatar/Ava/32'],
    ['constructor', 'Ava', 'https://mc-heads.net/avatar/Ava/32'],
  ])('factionHead(%s)', (faction, name, url) => {
    expect(factionHead(faction, name)).toBe(url)
  })
})

describe('signedText', () => {
  it.each([
    [12, '+12'],
    [0, '0'],
    [-12, '-12'],
  ])('%i', (n, text) => {
    expect(signedText(n)).toBe(text)
  })
})

describe('modeLabel', () => {
  it.each([
    ['1v1', '1V1'],
    ['3v3v3', '3V3V3'],
    ['ffa_6', 'FFA 6'],
    ['ffa_12', 'FFA_12'],
    ['2v', '2V'],
    [null, ''],
  ])('%s', (mode, label) => {
    expect(modeLabel(mode)).toBe(label)
  })
})

describe('timeAgo', () => {
  const now = Date.parse('2026-06-10T12:00:00Z')
  const ago = (ms: number) => new Date(now - ms).toISOString()
  const min = 60_000
  const hour = 60 * min
  it.each([
    ['seconds ago', ago(10_000), '1M AGO'],
    ['in the future', ago(-5 * min), '1M AGO'],
    ['29.4 minutes', ago(29.4 * min), '29M AGO'],
    ['59 minutes', ago(59 * min), '59M AGO'],
    ['one hour', ago(hour), '1H AGO'],
    ['23.6 hours', ago(23.6 * hour), '24H AGO'],
    ['24 hours', ago(24 * hour), 'YESTERDAY'],
    ['47 hours', ago(47 * hour), 'YESTERDAY'],
    ['48 hours', ago(48 * hour), '2D AGO'],
    ['ten days', ago(240 * hour), '10D AGO'],
    ['unreadable', 'soon', ''],
    ['absent', null, ''],
  ])('%s', (_name, date, text) => {
    expect(timeAgo(date, now)).toBe(text)
  })
})

describe('cleanNotes', () => {
  it.each([
    ['absent', null, ''],
    ['headings lose their marks', '## New maps\n#Fixes', 'New maps\nFixes'],
    ['rules are dropped', 'a\n---\n  ===  \n***\n__\nb', 'a\nb'],
    ['bullets', '- one\n  * two\n-three', '• one\n• two\n-three'],
    ['emphasis and code', 'Fixed **big** __bug__ in `queue`', 'Fixed big bug in queue'],
    ['links keep their text', 'See [the notes](https://x.example/n) and [here](y)', 'See the notes and here'],
    ['blank lines are dropped', 'a\n\n   \r\nb\r\n', 'a\nb'],
    ['a bullet of emphasis', '* **Ranked** is back', '• Ranked is back'],
  ])('%s', (_name, text, expected) => {
    expect(cleanNotes(text)).toBe(expected)
  })
})

describe('styles', () => {
  it.each([
    [true, { bg: '#2f2418', color: '#fef481', shadow: 'inset 0 -3px 0 0 #f19a0f' }],
    [false, { bg: '#1c1b21', color: '#9a9fc1', shadow: 'inset 0 -3px 0 0 rgba(0,0,0,.5)' }],
  ])('chip %s', (selected, style) => {
    expect(chipStyle(selected)).toEqual(style)
  })

  it.each([
    [true, { bg: '#f19a0f', knob: '22px', label: 'ON', color: '#fef481' }],
    [false, { bg: '#14131a', knob: '0px', label: 'OFF', color: '#8a8fb3' }],
  ])('switch %s', (on, style) => {
    expect(switchStyle(on)).toEqual(style)
  })
})

describe('cssUrl', () => {
  it.each([
    ['a plain address', 'https://svc.example/maps/a.png', 'url("https://svc.example/maps/a.png")'],
    ['a quote cannot close the value', 'https://x.example/a.png") , url("https://evil.example/', 'url("https://x.example/a.png\\") , url(\\"https://evil.example/")'],
    ['parentheses stay inside the quotes', 'https://x.example/a(1).png', 'url("https://x.example/a(1).png")'],
    ['backslashes are escaped', 'a\\b', 'url("a\\\\b")'],
    ['line breaks are escaped', 'a\nb\rc', 'url("a\\a b\\d c")'],
    ['absent', null, 'url("")'],
  ])('%s', (_name, address, css) => {
    expect(cssUrl(address)).toBe(css)
  })
})
