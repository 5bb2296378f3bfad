// @vitest-environment node
import { describe, expect, it } from 'vitest'
import { LIMITS, checkSizes } from './sizes.mjs'

describe('checkSizes', () => {
  it.each([
    ['both within', [['assets/a.js', 1000], ['assets/a.css', 500]], []],
    ['exactly at the limits', [['a.js', LIMITS.js], ['a.css', LIMITS.css]], []],
    ['script one byte over', [['a.js', LIMITS.js + 1], ['a.css', 10]], ['js']],
    ['style sheet one byte over', [['a.js', 10], ['a.css', LIMITS.css + 1]], ['css']],
    ['split chunks add up', [['a.js', LIMITS.js], ['b.js', 1]], ['js']],
    ['other files do not count', [['a.js', 1], ['index.html', 10 ** 7], ['a.woff2', 10 ** 7]], []],
  ])('%s', (_, files, over) => {
    expect(checkSizes(files).over).toEqual(over)
  })

  it('prints both sizes in bytes with grouped digits', () => {
    expect(checkSizes([['a.js', 123456], ['a.css', 7890]]).lines).toEqual([
      'page JS: 123,456 bytes (at most 194,600)',
      'page CSS: 7,890 bytes (at most 71,652)',
    ])
  })
})
