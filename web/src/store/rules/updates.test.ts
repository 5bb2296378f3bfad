import { describe, expect, it } from 'vitest'
import type { LauncherVersion, Region } from '../../records'
import { checkDue, chooseRegion, modUpdateFrom, needsUpdate, packVersion } from './updates'

const ver = (...mods: Array<[string, string]>): LauncherVersion => ({ mods: mods.map(([file, sha256]) => ({ file, sha256 })) })

describe('packVersion', () => {
  it.each([
    ['dash form', ver(['jei.jar', 'a'], ['vardenholt-1.4.1.jar', 'b']), '1.4.1'],
    ['underscore, capitals', ver(['Vardenholt_2.0.jar', 'b']), '2.0'],
    ['no separator', ver(['vardenholt1.0.jar', 'b']), '1.0'],
    ['first match wins', ver(['vardenholt-1.jar', 'b'], ['vardenholt-2.jar', 'c']), '1'],
    ['not a jar', ver(['vardenholt-1.4.1.zip', 'b']), undefined],
    ['no own jar', ver(['jei.jar', 'a']), undefined],
    ['no record', null, undefined],
  ])('%s', (_n, v, want) => expect(packVersion(v)).toBe(want))
})

describe('modUpdateFrom', () => {
  const base = ver(['jei.jar', 'a'], ['vardenholt-1.4.1.jar', 'b'])
  it.each([
    ['same list', base, base, null, null],
    ['same mods in another order', base, ver(['vardenholt-1.4.1.jar', 'b'], ['jei.jar', 'a']), null, 'mods'],
    ['own jar moves on', base, ver(['jei.jar', 'a'], ['vardenholt-1.4.2.jar', 'c']), null, '1.4.2'],
    ['only another mod changes', base, ver(['jei.jar', 'z'], ['vardenholt-1.4.1.jar', 'b']), null, 'mods'],
    ['new list without the own jar still counts', base, ver(['jei.jar', 'a']), null, 'mods'],
    ['neither list has the own jar', ver(['jei.jar', 'a']), ver(['jei.jar', 'b']), null, 'mods'],
    ['already recorded', base, ver(['jei.jar', 'z']), '1.4.2', null],
    ['no installed list', { forge: 'x' }, base, null, null],
    ['no fetched list', base, { forge: 'x' }, null, null],
    ['other keys of the record are ignored', base, { ...base, forge: '48' }, null, null],
  ])('%s', (_n, installed, fetched, current, want) => expect(modUpdateFrom(installed, fetched, current)).toBe(want))
})

describe('checkDue', () => {
  const now = 5_000_000
  it.each([
    ['first check', false, {}, undefined, true],
    ['within ten minutes', false, {}, now - 599999, false],
    ['after ten minutes', false, {}, now - 600000, true],
    ['forced', true, {}, now - 1, true],
    ['queued player every tick', false, { queue: { queue: 'q', region: 'eu', since: '' } }, now - 60000, true],
    ['player in a lobby every tick', false, { lobby: { id: 3 } }, now - 60000, true],
  ])('%s', (_n, force, status, last, want) => expect(checkDue(force, status, last, now)).toBe(want))
})

describe('needsUpdate', () => {
  const info = { version: '0.1.27', required: false, update: null, website: '' }
  it.each([
    ['nothing pending', info, null, false],
    ['required', { ...info, required: true }, null, true],
    ['launcher offered', { ...info, update: '0.1.28' }, null, true],
    ['mods', info, 'mods', true],
    ['no boot answer', null, null, false],
  ])('%s', (_n, i, mod, want) => expect(needsUpdate(i, mod)).toBe(want))
})

describe('chooseRegion', () => {
  const regions: Region[] = [
    { code: 'eu', name: 'Europe', pingHost: 'eu.example' },
    { code: 'na', name: 'North America', pingHost: 'na.example' },
    { code: 'as', name: 'Asia', pingHost: 'as.example' },
  ]
  it.each([
    ['current region listed: keep', 'na', '', { eu: 10 }, null],
    ['lowest latency', '', '', { eu: 80, na: 30, as: 200 }, 'na'],
    ['default region wins over latency', '', 'as', { eu: 10, as: 200 }, 'as'],
    ['unknown default region: latency', 'xx', 'yy', { eu: 80, na: 30 }, 'na'],
    ['all pings failed: first region', '', '', { eu: null, na: null, as: null }, 'eu'],
    ['equal pings keep the list order', '', '', { eu: 50, na: 50, as: 50 }, 'eu'],
    ['a missing ping counts as far', '', '', { na: 999 }, 'na'],
  ])('%s', (_n, current, def, pings, want) => expect(chooseRegion(regions, pings, current, def)).toBe(want))

  it('chooses nothing from an empty list', () => expect(chooseRegion([], {}, '', '')).toBeNull())
})
