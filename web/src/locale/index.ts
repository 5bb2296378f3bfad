// Text lookup: the language is picked once when the script loads (a change reloads the page).
export type LocaleTable = { _name?: string } & { [group: string]: unknown }
export type TextParams = Record<string, string | number | null | undefined>

// A table's code is its file name: letters, digits and underscores before ".json".
export function tablesFromFiles(files: Record<string, LocaleTable>): Record<string, LocaleTable> {
  const tables: Record<string, LocaleTable> = {}
  for (const [path, table] of Object.entries(files)) {
    const code = /(?:^|\/)(\w+)\.json$/.exec(path)?.[1]
    if (code) tables[code] = table
  }
  return tables
}

// Every file in locales/ is compiled in; adding one adds a language.
export const localeTables = tablesFromFiles(
  import.meta.glob<LocaleTable>('../locales/*.json', { eager: true, import: 'default' }),
)

const LANG_KEY = 'vdh.lang'

function storage(): Storage | null {
  try {
    return window.localStorage
  } catch {
    return null
  }
}

// The stored code when a table exists for it, else "en"; the stored value is left as it is.
export function chooseLanguage(tables: Record<string, LocaleTable> = localeTables): string {
  let code: string | null = null
  try {
    code = storage()?.getItem(LANG_KEY) ?? null
  } catch {
    code = null
  }
  if (!code || !Object.hasOwn(tables, code)) return 'en'
  return code
}

export const currentLang: string = chooseLanguage()

function walk(table: unknown, key: string): string | null {
  let node: unknown = table
  for (const step of key.split('.')) {
    if (node === null || typeof node !== 'object' || !Object.hasOwn(node, step)) return null
    node = (node as Record<string, unknown>)[step]
  }
  return typeof node === 'string' ? node : null
}

function fillPlaceholders(text: string, params: TextParams): string {
  return text.replace(/\{([A-Za-z0-9_]+)\}/g, (whole, name: string) => {
    const v = Object.hasOwn(params, name) ? params[name] : undefined
    return v === undefined || v === null ? whole : String(v)
  })
}

// Text of the current language, else English, else the key itself; placeholders are
// filled only when params are given.
export function lookupText(key: string, params?: TextParams, lang: string = currentLang, tables = localeTables): string {
  const text = walk(tables[lang], key) ?? walk(tables.en, key) ?? key
  return params ? fillPlaceholders(text, params) : text
}

export const t = lookupText

// Digit grouping in the en-US form whatever the language.
const grouping = new Intl.NumberFormat('en-US')
export function grouped(n: number): string {
  return grouping.format(n)
}

export function setLanguage(code: string): void {
  try {
    storage()?.setItem(LANG_KEY, code)
  } catch {
    // the page comes back in English
  }
  window.location.reload()
}

export interface LanguageEntry {
  code: string
  name: string
  current: boolean
}

// The language choice of the settings screen.
export function languageList(lang: string = currentLang, tables = localeTables): LanguageEntry[] {
  return Object.keys(tables).map((code) => ({
    code,
    name: typeof tables[code]?._name === 'string' && tables[code]._name ? tables[code]._name : code,
    current: code === lang,
  }))
}

export function languageLocked(tables = localeTables): boolean {
  return Object.keys(tables).length < 2
}

export function chooseLanguageCode(code: string, lang: string = currentLang): void {
  if (code !== lang) setLanguage(code)
}
