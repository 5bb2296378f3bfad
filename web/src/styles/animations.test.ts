// @vitest-environment node
// The endless animations are drawn as held steps (WebKit would otherwise draw the window at the
// display's rate): each held value must lie on the smooth curve it stands for, and no endless
// animation may run with a smooth timing.
import { readFileSync, readdirSync } from 'node:fs'
import { dirname, join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { describe, expect, it } from 'vitest'

const styles = dirname(fileURLToPath(import.meta.url))
const sheets = ['animations.css', 'layout.css', ...readdirSync(join(styles, 'screens')).map((f) => `screens/${f}`)]
const css = Object.fromEntries(sheets.map((f) => [f, readFileSync(join(styles, f), 'utf8')]))

// ease-in-out, cubic-bezier(0.42, 0, 0.58, 1), solved for the time by bisection
function easeInOut(x: number): number {
  const b = (t: number, p1: number, p2: number) => 3 * (1 - t) ** 2 * t * p1 + 3 * (1 - t) * t * t * p2 + t ** 3
  let lo = 0
  let hi = 1
  for (let i = 0; i < 50; i++) {
    const mid = (lo + hi) / 2
    if (b(mid, 0.42, 0.58) < x) lo = mid
    else hi = mid
  }
  return b((lo + hi) / 2, 0, 1)
}

// [offset 0..1, value] of every stop of a keyframes block, for one property
function stops(sheet: string, name: string, property: string): [number, string][] {
  const start = css[sheet].indexOf(`@keyframes ${name} {`)
  expect(start, `${name} in ${sheet}`).toBeGreaterThanOrEqual(0)
  const body = css[sheet].slice(css[sheet].indexOf('{', start) + 1, css[sheet].indexOf('\n}', start))
  const out: [number, string][] = []
  for (const m of body.matchAll(/([\d.%,\s]+)\{\s*([^}]*)\}/g)) {
    const value = new RegExp(`${property}:\\s*([^;]+);`).exec(m[2])![1].trim()
    for (const pct of m[1].split(',')) if (pct.trim()) out.push([parseFloat(pct) / 100, value])
  }
  return out
}

const hex = (c: string) => [1, 3, 5].map((i) => parseInt(c.slice(i, i + 2), 16))

describe('held steps of the smooth endless animations', () => {
  // [name, sheet, property, steps per half, value at the curve's position 0..1]
  const cases: [string, string, string, number, (e: number) => number[]][] = [
    ['vdh-pulse', 'animations.css', '--vdh-pulse', 8, (e) => [0.5 + 0.5 * e]],
    ['login-glow', 'screens/login.css', 'background-color', 6, (e) => hex('#f19a0f').map((a, i) => a + (hex('#f6b326')[i] - a) * e)],
  ]
  it.each(cases)('%s follows ease-in-out there and back', (name, sheet, property, perHalf, at) => {
    const found = stops(sheet, name, property)
    expect(found.map(([o]) => o)).toEqual(Array.from({ length: 2 * perHalf + 1 }, (_, k) => expect.closeTo(k / (2 * perHalf), 4)))
    for (const [offset, value] of found) {
      const e = offset <= 0.5 ? easeInOut(offset * 2) : 1 - easeInOut(offset * 2 - 1)
      const shown = value.startsWith('#') ? hex(value) : [parseFloat(value)]
      at(e).forEach((want, i) => expect(shown[i], `${name} at ${offset}`).toBeCloseTo(want, value.startsWith('#') ? -0.2 : 2))
    }
  })
})

describe('endless animations', () => {
  const endless = sheets.flatMap((f) => [...css[f].matchAll(/animation:\s*([^;]*\binfinite\b[^;]*);/g)].map((m) => [f, m[1]]))

  it('every one holds its steps, so nothing is drawn between them', () => {
    expect(endless.length).toBeGreaterThan(0)
    for (const [f, decl] of endless) expect(decl, f).toMatch(/step-end|steps\(/)
  })

  it('the pulse and the blink reach the opacity through their numbers', () => {
    for (const name of ['vdh-pulse', 'vdh-blink']) {
      expect(css['animations.css']).toMatch(new RegExp(`@property --${name} \\{[^}]*syntax: "<number>"`))
      expect(stops('animations.css', name, `--${name}`).length).toBeGreaterThan(1)
    }
    expect(css['animations.css']).toMatch(/\.anim-pulse \{\s*opacity: var\(--vdh-pulse\);/)
    // every element that runs vdh-blink, with the class or a timing of its own
    const readers = /((?:\.[\w-]+,\s*)+\.[\w-]+) \{\s*opacity: var\(--vdh-blink\);/.exec(css['animations.css'])![1]
    expect(readers.split(/,\s*/)).toEqual(['.anim-blink', '.login-dot', '.starting-mark'])
  })
})
