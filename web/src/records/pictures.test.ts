import { describe, expect, it } from 'vitest'
import { art, candidateArt, mapPlaceholder } from '.'
import type { BootInfo, MapInfo } from '.'

const maps: MapInfo[] = [{ folder: 'canyon', name: 'Canyon', image: '/img/canyon.png' }]
const secure: BootInfo = { version: '1', required: false, update: null, website: 'https://svc.example' }
const plain: BootInfo = { ...secure, website: 'http://svc.example' }

// The page's policy blocks http: pictures; they show the placeholder instead of an empty box.
describe('pictures the policy would block', () => {
  it.each([
    ['map on an https service', art(maps, secure, 'canyon'), 'https://svc.example/img/canyon.png'],
    ['map on an http service', art(maps, plain, 'canyon'), mapPlaceholder],
    ['candidate with an http address', candidateArt(maps, secure, { folder: 'canyon', image: 'HTTP://cdn.example/c.png' }), mapPlaceholder],
    ['candidate path on an http service', candidateArt(maps, plain, { folder: 'canyon', image: '/c.png' }), mapPlaceholder],
    ['candidate with an https address', candidateArt(maps, plain, { folder: 'canyon', image: 'https://cdn.example/c.png' }), 'https://cdn.example/c.png'],
  ])('%s', (_what, shown, expected) => {
    expect(shown).toBe(expected)
  })
})
