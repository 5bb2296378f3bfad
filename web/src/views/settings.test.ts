import { describe, expect, it, vi } from 'vitest'
import { countLine, ramCell, ramHint, settingsKeys } from './settings'
import type { SettingsController, SettingsInput } from './settings'

function controller(): SettingsController {
  return {
    pref: vi.fn(), toggleDiscordPresence: vi.fn(), toggleLadder: vi.fn(),
    chooseDefaultRegion: vi.fn(), openFolder: vi.fn(), moveGame: vi.fn(), repair: vi.fn(),
    signOut: vi.fn(), chooseLanguage: vi.fn(),
  }
}

function input(over: Partial<SettingsInput> = {}): SettingsInput {
  return {
    ram: 6, res: '1920 × 1080', fullscreen: false, closeOnLaunch: true, discordPresence: true, defRegion: '',
    region: 'eu', regions: [{ code: 'eu' }, { code: 'na' }], pings: { eu: 40 }, player: { optOut: false },
    gameDir: '/games/vdh', packs: null, info: null, ver: null, ...over,
  } as SettingsInput
}

describe('memory scale', () => {
  it.each([
    { ram: 3, text: 'TOO LOW · MAY CRASH', color: '#ff6a4d' },
    { ram: 6, text: '6 GB · RECOMMENDED', color: '#55ff55' },
    { ram: 8, text: 'RECOMMENDED: 6 GB', color: '#55ff55' },
    { ram: 16, text: 'MORE THAN NEEDED', color: '#f19a0f' },
  ])('$ram GB: $text', ({ ram, text, color }) => {
    expect(ramHint(ram)).toEqual({ text, color })
  })

  it('16 GB fills every cell, the last four darker', () => {
    const cells = Array.from({ length: 15 }, (_, k) => ramCell(k + 2, 16))
    expect(cells.map((c) => c.bg)).toEqual([...Array(11).fill('#f19a0f'), ...Array(4).fill('#dd6003')])
    expect(cells[14].shadow).toBe('inset 0 3px 0 0 #f19a0f, inset 0 -3px 0 0 #a83208')
  })

  it('an empty 6 GB cell marks the recommendation', () => {
    expect([ramCell(6, 4).shadow, ramCell(7, 4).shadow]).toEqual(['inset 0 0 0 2px #55ff55', 'inset 0 3px 0 0 rgba(0,0,0,.4)'])
  })

  it('a cell click stores its size', () => {
    const c = controller()
    settingsKeys(c, input()).ramCells[14].onClick()
    expect(c.pref).toHaveBeenCalledWith('ram', 16)
  })
})

describe('settings rows', () => {
  it.each([
    [3, 'settings.file', '3 FILES'],
    [1, 'settings.file', '1 FILE'],
    [1, 'settings.pack', '1 PACK'],
    [0, 'settings.pack', '0 PACKS'],
    [undefined, 'settings.pack', ''],
  ])('pack count %s %s', (n, unit, text) => {
    expect(countLine(n, unit)).toBe(text)
  })

  it('pack buttons open the sub-folders of the game folder', () => {
    const c = controller()
    const v = settingsKeys(c, input({ packs: [3, 1, 0] }))
    expect(v.packFolders.map((p) => p.count)).toEqual(['3 FILES', '1 PACK', '0 PACKS'])
    v.packFolders[1].onClick()
    expect(c.openFolder).toHaveBeenCalledWith('/games/vdh/shaderpacks')
  })

  it.each([
    { what: 'no default: the current region', defRegion: '', selected: ['eu'] },
    { what: 'a default region', defRegion: 'na', selected: ['na'] },
  ])('region chips, $what', ({ defRegion, selected }) => {
    const v = settingsKeys(controller(), input({ defRegion }))
    expect(v.defRegions.filter((r) => r.color === '#fef481').map((r) => r.key)).toEqual(selected)
    expect(v.defRegions.map((r) => r.ping)).toEqual(['40 MS', '— MS'])
  })

  it('resolution chips read their height and size', () => {
    const v = settingsKeys(controller(), input({ res: '1280 × 720' }))
    expect(v.resChips.map((r) => [r.label, r.sub, r.color === '#fef481'])).toEqual([
      ['720p', '1280×720', true], ['900p', '1600×900', false], ['1080p', '1920×1080', false], ['1440p', '2560×1440', false],
    ])
  })

  it('the ladder switch shows the opposite of the opt-out', () => {
    expect(settingsKeys(controller(), input({ player: { optOut: true } })).lbLabel).toBe('OFF')
    expect(settingsKeys(controller(), input({ player: {} })).lbLabel).toBe('ON')
  })

  // The state told to assistive technology is the one drawn.
  it.each([
    { what: 'fullscreen off', over: { fullscreen: false }, keys: ['fsOn', 'fsLabel'], on: false },
    { what: 'fullscreen on', over: { fullscreen: true }, keys: ['fsOn', 'fsLabel'], on: true },
    { what: 'hiding off', over: { closeOnLaunch: false }, keys: ['clOn', 'clLabel'], on: false },
    { what: 'Discord on', over: { discordPresence: true }, keys: ['dpOn', 'dpLabel'], on: true },
    { what: 'ladder, opted out', over: { player: { optOut: true } }, keys: ['lbOn', 'lbLabel'], on: false },
    { what: 'ladder, not opted out', over: { player: {} }, keys: ['lbOn', 'lbLabel'], on: true },
  ])('switch state: $what', ({ over, keys, on }) => {
    const v = settingsKeys(controller(), input(over as Partial<SettingsInput>)) as unknown as Record<string, unknown>
    expect(keys.map((k) => v[k])).toEqual([on, on ? 'ON' : 'OFF'])
  })

  it.each([
    { what: 'unknown versions', info: null, ver: null, text: 'LAUNCHER V?' },
    {
      what: 'launcher and pack versions',
      info: { version: '0.1.27', required: false, update: null, website: 'https://x' },
      ver: { mods: [{ file: 'Vardenholt-1.4.2b.jar', sha256: '' }] },
      text: 'LAUNCHER V0.1.27 · VDH 1.4.2B',
    },
  ])('version line with $what', ({ info, ver, text }) => {
    expect(settingsKeys(controller(), input({ info, ver } as Partial<SettingsInput>)).settingsVersion).toBe(text)
  })

  it('a move in progress reads MOVING… and ignores clicks', () => {
    const c = controller()
    const v = settingsKeys(c, input({ moving: true }))
    v.onMoveDir()
    expect([v.moveLabel, (c.moveGame as ReturnType<typeof vi.fn>).mock.calls.length]).toEqual(['MOVING…', 0])
  })

  it('one language: the choice is locked', () => {
    const v = settingsKeys(controller(), input())
    expect([v.langLocked, v.langOpacity, v.langHint]).toEqual([true, '.6', 'More languages are coming.'])
  })
})
