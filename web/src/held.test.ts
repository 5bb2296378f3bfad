import { describe, expect, it } from 'vitest'
import { holdAnimations, nextChange } from './held'

const BLINK = 'vdh-blink'

describe('the next step of a held animation', () => {
  it.each([
    // local time, delay, duration, next change
    [0, 0, 1000, 500],
    [499, 0, 1000, 500],
    [500, 0, 1000, 1000],
    [1200, 0, 800, 1600],
    [100, 330, 1000, 330],
    [330, 330, 1000, 830],
    [2000, 0, 0, Infinity],
    [0, 0, NaN, Infinity],
  ])('a blink at %s ms (delay %s, cycle %s) changes at %s', (t, delay, duration, next) => {
    expect(nextChange(t, delay, duration)).toBe(next)
  })
  it.each([
    [0, 10, 100],
    [150, 10, 200],
    [1599, 10, 1600],
    [1600, 10, 1700],
    [40, 4, 250],
  ])('a pulse at %s ms, %s steps a second, steps at %s', (t, rate, next) => {
    expect(nextChange(t, 0, 1600, rate)).toBeCloseTo(next, 6)
  })
})

// A stand-in for the page's animations: a paused animation keeps its time until it is set.
class FakeAnimation {
  animationName: string
  currentTime: number | null
  playState = 'running'
  effect: { target: Element; getComputedTiming: () => { delay: number; duration: number } } | null
  sets: number[] = []
  constructor(name: string, target: Element, duration: number, delay = 0, time = 0) {
    this.animationName = name
    this.currentTime = time
    this.effect = { target, getComputedTiming: () => ({ delay, duration }) }
    return new Proxy(this, {
      set: (o, key, value) => {
        if (key === 'currentTime' && o.playState === 'paused') o.sets.push(value)
        return Reflect.set(o, key, value)
      },
    })
  }
  pause() {
    this.playState = 'paused'
  }
  play() {
    this.playState = 'running'
  }
}

function world() {
  const doc = document.implementation.createHTMLDocument('blinks')
  let clock = 0
  Object.defineProperty(doc, 'timeline', { value: { get currentTime() { return clock } } })
  let hidden = false
  Object.defineProperty(doc, 'hidden', { get: () => hidden })
  const timers: { at: number; f: () => void }[] = []
  const fakeTimers = {
    setTimeout: (f: () => void, ms: number) => timers.push({ at: clock + ms, f }),
    clearTimeout: (id: number) => {
      timers[id - 1] = { at: Infinity, f: () => {} }
    },
  } as unknown as Pick<Window, 'setTimeout' | 'clearTimeout'>
  const run = (until: number) => {
    for (;;) {
      const due = timers.map((t, i) => [t.at, i] as const).filter(([at]) => at <= until).sort((a, b) => a[0] - b[0])[0]
      if (!due) break
      clock = due[0]
      const [t] = timers.splice(due[1], 1, { at: Infinity, f: () => {} })
      t.f()
    }
    clock = until
  }
  const start = (el: Element, anims: FakeAnimation[], parent: Element = doc.body) => {
    ;(el as unknown as { getAnimations: () => FakeAnimation[] }).getAnimations = () => anims
    parent.append(el)
    const e = new Event('animationstart', { bubbles: true }) as Event & { animationName: string }
    Object.defineProperty(e, 'animationName', { value: anims[0].animationName })
    el.dispatchEvent(e)
  }
  return {
    doc,
    timers: fakeTimers,
    run,
    start,
    setHidden(h: boolean) {
      hidden = h
      doc.dispatchEvent(new Event('visibilitychange'))
    },
    pending: () => timers.filter((t) => t.at < Infinity).map((t) => t.at),
  }
}

describe('blinks held to their change points', () => {
  it('moves a blink on only when it changes, from where it was', () => {
    const w = world()
    holdAnimations(w.doc, w.timers)
    const el = w.doc.createElement('span')
    const blink = new FakeAnimation(BLINK, el, 1000, 0, 200)
    w.start(el, [blink])
    expect(blink.playState).toBe('paused')
    w.run(2000)
    // started 200 ms into its cycle: changes at 500, 1000, 1500 ms of its own time
    expect(blink.sets.filter((t) => t > 200)).toEqual([500, 1000, 1500, 2000])
  })

  it('steps a pulse ten times a second and leaves other animations alone', () => {
    const w = world()
    holdAnimations(w.doc, w.timers)
    const el = w.doc.createElement('span')
    const pulse = new FakeAnimation('vdh-pulse', el, 1600)
    w.start(el, [pulse])
    const other = w.doc.createElement('span')
    const pop = new FakeAnimation('vdh-pop', other, 250)
    w.start(other, [pop])
    expect(pop.playState).toBe('running')
    w.run(500)
    expect(pulse.playState).toBe('paused')
    expect(pulse.sets.filter((t) => t > 0).map(Math.round)).toEqual([100, 200, 300, 400, 500])
    expect(pop.sets).toEqual([])
  })

  it('steps every pulse on one grid, however far into its cycle it started', () => {
    const w = world()
    holdAnimations(w.doc, w.timers)
    const a = w.doc.createElement('span')
    const b = w.doc.createElement('span')
    const first = new FakeAnimation('vdh-pulse', a, 1600)
    w.start(a, [first])
    w.run(130)
    const second = new FakeAnimation('vdh-pulse', b, 1600, 0, 777)
    w.start(b, [second])
    const firstAt = first.sets.length
    w.run(450)
    // the same four steps (200, 300, 400 ms of the page) for both, each at its own local time
    expect(first.sets.slice(firstAt).filter((_, i, all) => i >= all.length - 3).map(Math.round)).toEqual([200, 300, 400])
    expect(second.sets.slice(-3).map(Math.round)).toEqual([777 + 70, 777 + 170, 777 + 270])
    expect(w.pending()).toEqual([500])
  })

  it('does nothing while the page is hidden and catches up when it is shown', () => {
    const w = world()
    holdAnimations(w.doc, w.timers)
    const el = w.doc.createElement('span')
    const blink = new FakeAnimation(BLINK, el, 800)
    w.start(el, [blink])
    w.setHidden(true)
    const before = blink.sets.length
    w.run(5000)
    expect(blink.sets.length).toBe(before)
    w.setHidden(false)
    expect(blink.sets.at(-1)).toBe(5000)
    expect(w.pending()).toEqual([5200])
  })

  it('leaves what lies under the covered frame where it was, and moves it on once uncovered', () => {
    const w = world()
    holdAnimations(w.doc, w.timers)
    const frame = w.doc.createElement('div')
    frame.className = 'app covered'
    w.doc.body.append(frame)
    const dot = w.doc.createElement('span')
    const pulse = new FakeAnimation('vdh-pulse', dot, 1600)
    w.start(dot, [pulse], frame)
    w.run(1000)
    expect(pulse.sets).toEqual([])
    frame.className = 'app'
    w.run(1200)
    expect(pulse.sets.map(Math.round)).toEqual([1100, 1200])
  })

  it('forgets a blink whose element has gone, and gives the rest back when stopped', () => {
    const w = world()
    const stop = holdAnimations(w.doc, w.timers)
    const a = w.doc.createElement('span')
    const b = w.doc.createElement('span')
    const gone = new FakeAnimation(BLINK, a, 1000)
    const kept = new FakeAnimation(BLINK, b, 1000, 330)
    w.start(a, [gone])
    w.start(b, [kept])
    gone.playState = 'idle'
    w.run(1000)
    expect(gone.sets.filter((t) => t > 0)).toEqual([])
    expect(kept.sets.filter((t) => t > 0)).toEqual([330, 830])
    stop()
    expect(kept.playState).toBe('running')
    expect(w.pending()).toEqual([])
  })
})
