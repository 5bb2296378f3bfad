import { afterEach, describe, expect, it, vi } from 'vitest'
import { fontsReady } from './fontsReady'

afterEach(() => {
  vi.useRealTimers()
})

describe('fontsReady', () => {
  it.each([
    ['every face loads', () => Promise.resolve([]), 10, true],
    ['a face fails', () => Promise.reject(new Error('NetworkError')), 10, true],
    ['a face never arrives', () => new Promise(() => {}), 800, true],
    ['a face never arrives, before the limit', () => new Promise(() => {}), 799, false],
  ])('%s: ready after %i ms: %s', async (_what, load, after, ready) => {
    vi.useFakeTimers()
    const fonts = { load: vi.fn((_font: string) => load()) }
    let done = false
    void fontsReady(fonts as never, ['700 1em "Pixelify Sans"', '400 1em Archivo'], 800).then(() => {
      done = true
    })
    await vi.advanceTimersByTimeAsync(after)
    expect(done).toBe(ready)
    expect(fonts.load.mock.calls.map((c) => c[0])).toEqual(['700 1em "Pixelify Sans"', '400 1em Archivo'])
  })
})
