import { afterEach, describe, expect, it, vi } from 'vitest'
import { readPref, writePref } from './preferences'
import { initialState } from './state'

afterEach(() => {
  vi.restoreAllMocks()
  localStorage.clear()
})

function storageThrows() {
  const fail = () => {
    throw new Error('SecurityError')
  }
  const throwing = { getItem: fail, setItem: fail, removeItem: fail, clear: fail, key: fail, length: 0 }
  vi.spyOn(window, 'localStorage', 'get').mockReturnValue(throwing as unknown as Storage)
}

describe('readPref', () => {
  it.each([
    ['absent', null, 6],
    ['a number', '8', 8],
    ['not JSON', 'eight', 6],
    ['a JSON string, unchecked', '"big"', 'big'],
    ['JSON null', 'null', null],
    ['empty text', '', 6],
  ])('%s', (_name, stored, expected) => {
    if (stored !== null) localStorage.setItem('vdh.ram', stored)
    expect(readPref<unknown>('ram', 6)).toEqual(expected)
  })

  it('gives the default when storage throws', () => {
    localStorage.setItem('vdh.ram', '8')
    storageThrows()
    expect(readPref('ram', 6)).toBe(6)
  })

  it('gives the default when the storage object itself is unavailable', () => {
    const spy = vi.spyOn(window, 'localStorage', 'get').mockImplementation(() => {
      throw new Error('denied')
    })
    expect(readPref('ram', 6)).toBe(6)
    expect(() => writePref('ram', 8)).not.toThrow()
    spy.mockRestore()
  })
})

describe('writePref', () => {
  it('stores the JSON text under vdh. + name', () => {
    writePref('res', '1600 × 900')
    writePref('fullscreen', true)
    writePref('seenResult', null)
    expect(localStorage.getItem('vdh.res')).toBe('"1600 × 900"')
    expect(localStorage.getItem('vdh.fullscreen')).toBe('true')
    expect(localStorage.getItem('vdh.seenResult')).toBe('null')
    expect(readPref('res', '')).toBe('1600 × 900')
  })

  it('ignores a failed write', () => {
    storageThrows()
    expect(() => writePref('ram', 8)).not.toThrow()
  })
})

describe('state from preferences', () => {
  it('takes every default when storage throws', () => {
    storageThrows()
    const s = initialState(0)
    expect([s.mode, s.region, s.ram, s.res, s.fullscreen, s.closeOnLaunch, s.discordPresence, s.defRegion, s.seenResult]).toEqual([
      'casual', '', 6, '1920 × 1080', false, true, true, '', null,
    ])
  })

  it('reads the stored choices', () => {
    localStorage.setItem('vdh.mode', '"ranked"')
    localStorage.setItem('vdh.ram', '10')
    localStorage.setItem('vdh.closeOnLaunch', 'false')
    localStorage.setItem('vdh.seenResult', '"m-77"')
    const s = initialState(0)
    expect([s.mode, s.ram, s.closeOnLaunch, s.seenResult]).toEqual(['ranked', 10, false, 'm-77'])
  })
})
