import { afterEach, describe, expect, it, vi } from 'vitest'
import { grouped, chooseLanguage, chooseLanguageCode, languageList, languageLocked, localeTables, lookupText, tablesFromFiles } from './index'
import type { LocaleTable } from './index'

const en = localeTables.en!

afterEach(() => {
  vi.restoreAllMocks()
  localStorage.clear()
})

const tables: Record<string, LocaleTable> = {
  en,
  xx: { _name: 'Test', nav: { play: 'Spielen', live: '', settings: null }, boot: 'not a group' },
}

describe('lookupText', () => {
  it.each([
    ['English text', 'nav.play', undefined, 'en', 'Play'],
    ['key no table holds', 'nav.nothing', undefined, 'en', 'nav.nothing'],
    ['unknown group', 'nope.play', undefined, 'en', 'nope.play'],
    ['a group is not a text', 'nav', undefined, 'en', 'nav'],
    ['too deep', 'nav.play.more', undefined, 'en', 'nav.play.more'],
    ['no params keeps placeholders', 'boot.files', undefined, 'en', '{done} / {total} FILES'],
    ['both placeholders', 'boot.files', { done: '1,234', total: '56,789' }, 'en', '1,234 / 56,789 FILES'],
    ['zero is a value', 'boot.step', { n: 0 }, 'en', 'STEP 0 / {total}'],
    ['null stays a placeholder', 'boot.step', { n: 2, total: null }, 'en', 'STEP 2 / {total}'],
    ['$1 is not a placeholder', 'mode.ffa', { 1: 'x' }, 'en', 'FFA $1'],
    ['current language first', 'nav.play', undefined, 'xx', 'Spielen'],
    ['an empty text is found', 'nav.live', undefined, 'xx', ''],
    ['null falls back to English', 'nav.settings', undefined, 'xx', 'Settings'],
    ['missing falls back to English', 'nav.profile', undefined, 'xx', 'Profile'],
    ['a text where a group should be', 'boot.failed', undefined, 'xx', 'SOMETHING WENT WRONG'],
    ['unknown language', 'nav.play', undefined, 'zz', 'Play'],
  ] as const)('%s', (_name, key, params, lang, expected) => {
    expect(lookupText(key, params as Record<string, string | number | null> | undefined, lang, tables)).toBe(expected)
  })

  it('keeps typographic characters and capitals as written', () => {
    expect(lookupText('lobby.hostTag')).toBe('♛ HOST')
    expect(lookupText('crash.logOpened')).toBe('Opened the game’s log folder.')
    expect(lookupText('boot.connecting', { host: 'VARDENHOLT.NET' })).toBe('CONNECTING TO VARDENHOLT.NET')
    expect(lookupText('boot.unreachable', { host: 'VARDENHOLT.NET', error: 'HTTP 502' })).toBe("CAN'T REACH VARDENHOLT.NET · HTTP 502")
  })
})

describe('locale files', () => {
  it.each([
    ['../locales/en.json', 'en'],
    ['../locales/pt_BR.json', 'pt_BR'],
    ['/src/locales/de.json', 'de'],
    ['fr.json', 'fr'],
    ['../locales/pt-BR.json', ''],
    ['../locales/.json', ''],
    ['../locales/en.json.orig', ''],
  ])('file %s: language "%s"', (path, code) => {
    const table = { _name: 'X' }
    expect(tablesFromFiles({ [path]: table })).toEqual(code ? { [code]: table } : {})
  })

  // Adding a file adds a language: nothing lists them by hand.
  it('every file in locales/ is a table under its name, with the English keys', () => {
    const files = import.meta.glob<string>('../locales/*', { eager: true, query: '?raw', import: 'default' })
    const code = (path: string) => path.replace(/^.*\/|\.json$/g, '')
    expect(Object.keys(localeTables).sort()).toEqual(Object.keys(files).map(code).sort())
    const keys = (table: LocaleTable) =>
      Object.entries(table).flatMap(([g, v]) => (g === '_name' ? [] : Object.keys(v as object).map((k) => `${g}.${k}`))).sort()
    for (const [path, raw] of Object.entries(files)) {
      const table = JSON.parse(raw) as LocaleTable
      expect(localeTables[code(path)]).toEqual(table)
      expect(typeof table._name).toBe('string')
      expect(keys(table)).toEqual(keys(en))
    }
  })
})

describe('language choice', () => {
  it.each([
    ['nothing stored', null, 'en'],
    ['empty', '', 'en'],
    ['a language without a table', 'fr', 'en'],
    ['a language with a table', 'xx', 'xx'],
  ])('%s', (_name, stored, expected) => {
    if (stored !== null) localStorage.setItem('vdh.lang', stored)
    expect(chooseLanguage(tables)).toBe(expected)
    expect(localStorage.getItem('vdh.lang')).toBe(stored)
  })

  it('falls back to English when storage throws', () => {
    const fail = () => {
      throw new Error('denied')
    }
    vi.spyOn(window, 'localStorage', 'get').mockReturnValue({ getItem: fail, setItem: fail } as unknown as Storage)
    expect(chooseLanguage(tables)).toBe('en')
  })

  it('lists every table with its name, and locks the choice with one table', () => {
    expect(languageList('xx', tables)).toEqual([
      { code: 'en', name: 'English', current: false },
      { code: 'xx', name: 'Test', current: true },
    ])
    expect(languageList('en', { en, yy: {} })[1]).toEqual({ code: 'yy', name: 'yy', current: false })
    expect(languageLocked({ en })).toBe(true)
    expect(languageLocked(tables)).toBe(false)
  })

  it('choosing the current language neither stores nor reloads', () => {
    chooseLanguageCode('en', 'en')
    expect(localStorage.getItem('vdh.lang')).toBeNull()
  })
})

describe('grouped', () => {
  it.each([
    [0, '0'],
    [999, '999'],
    [1234, '1,234'],
    [56789012, '56,789,012'],
    [-1500, '-1,500'],
  ])('%i', (n, text) => {
    expect(grouped(n)).toBe(text)
  })
})
