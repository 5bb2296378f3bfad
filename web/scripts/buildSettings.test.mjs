import { readFileSync } from 'node:fs'
import { dirname, join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { describe, expect, it } from 'vitest'
import { PAGE_SETTINGS, cmakeDefaults, pageEnv } from './buildSettings.mjs'

const file = `
set(VDH_SERVICE_BASE "https://example.net" CACHE STRING "Base address")
  set( VDH_AVATAR_SERVICE "https://heads.example" CACHE STRING "")
set(VDH_TERMS_PAGE "\${VDH_SERVICE_BASE}/terms" CACHE STRING "")
set(VDH_LATER "\${VDH_NOT_YET}/x" CACHE STRING "")
set(VDH_NOT_YET "y" CACHE STRING "")
# set(VDH_COMMENTED "no" CACHE STRING "")
set(NOT_OURS "no" CACHE STRING "")
`

describe('the page settings from cmake/settings.cmake', () => {
  it('reads the defaults and fills in earlier settings', () => {
    expect(cmakeDefaults(file)).toEqual({
      SERVICE_BASE: 'https://example.net',
      AVATAR_SERVICE: 'https://heads.example',
      TERMS_PAGE: 'https://example.net/terms',
      LATER: '/x',
      NOT_YET: 'y',
    })
  })

  it.each([
    ['a value given to the build wins', { VITE_SERVICE_BASE: 'https://other.example:8443' }, 'https://other.example:8443'],
    ['an empty one does not', { VITE_SERVICE_BASE: '' }, 'https://example.net'],
    ['none given', {}, 'https://example.net'],
  ])('%s', (_, env, expected) => {
    const out = pageEnv(file, env)
    expect(out.VITE_SERVICE_BASE).toBe(expected)
    expect(out.VITE_TERMS_PAGE).toBe('https://example.net/terms')
    expect(out.VITE_CONTACT_ADDRESS).toBe('')
  })

  it('finds every page setting in the real file', () => {
    const defaults = cmakeDefaults(readFileSync(join(dirname(fileURLToPath(import.meta.url)), '..', '..', 'cmake', 'settings.cmake'), 'utf8'))
    for (const name of PAGE_SETTINGS) expect(defaults[name], name).toMatch(/^(https:\/\/|[^@\s]+@)/)
  })
})
