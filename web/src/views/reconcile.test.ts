import { describe, expect, it, vi } from 'vitest'
import { reconcile } from './reconcile'

describe('reconcile', () => {
  it.each([
    ['the same texts and numbers', { a: 'x', n: 1 }, { a: 'x', n: 1 }, true],
    ['a changed text', { a: 'x', n: 1 }, { a: 'y', n: 1 }, false],
    ['equal rows', { rows: [{ id: 1, s: { color: 'red' } }] }, { rows: [{ id: 1, s: { color: 'red' } }] }, true],
    ['a changed row', { rows: [{ id: 1 }] }, { rows: [{ id: 2 }] }, false],
    ['one row more', { rows: [{ id: 1 }] }, { rows: [{ id: 1 }, { id: 2 }] }, false],
    ['a key more', { a: 1 }, { a: 1, b: undefined }, false],
    ['NaN stays NaN', { n: NaN }, { n: NaN }, true],
  ])('%s: kept %s', (_name, prev, next, kept) => {
    const first = reconcile(undefined, prev)
    expect(reconcile(first, next) === first).toBe(kept)
  })

  it('a kept model calls the newest closures, top-level and in rows', () => {
    const calls: string[] = []
    const build = (tag: string) => ({
      label: 'Play',
      onPlay: () => calls.push(`play ${tag}`),
      rows: [{ id: 1, onClick: (n: unknown) => calls.push(`row ${tag} ${String(n)}`) }],
    })
    const first = reconcile(undefined, build('first'))
    const kept = reconcile(first, build('second'))
    expect(kept).toBe(first)
    kept.onPlay()
    kept.rows[0].onClick(7)
    expect(calls).toEqual(['play second', 'row second 7'])
  })

  it('a new model after a kept one still forwards, and never wraps twice', () => {
    const fn = vi.fn()
    const first = reconcile(undefined, { a: 1, on: fn })
    const next = reconcile(first, { a: 2, on: first.on })
    expect(next).not.toBe(first)
    expect(next.on).toBe(first.on)
    next.on()
    expect(fn).toHaveBeenCalledTimes(1)
  })

  it('objects of other kinds count as shown only when they are the very same', () => {
    class Box {
      constructor(readonly v: number) {}
    }
    const first = reconcile(undefined, { box: new Box(1) })
    expect(reconcile(first, { box: new Box(1) })).not.toBe(first)
    expect(reconcile(first, { box: first.box })).toBe(first)
  })
})
