// While an endless animation runs, WebKit composites the whole page at the display's rate. Each
// is paused where it starts and moved on by a timer instead: a blink at its change points only,
// a slow pulse (a cycle of over a second) ten times a second, where the eye sees no steps. The
// same keyframes and timing, a few frames a second instead of sixty.

// steps a second by animation name; 0: at its own change points
export const HELD: Record<string, number> = { 'vdh-blink': 0, 'vdh-pulse': 10, 'login-glow': 10 }

interface Held {
  anim: Animation
  origin: number // timeline time at which the animation's local time was 0
  rate: number
}

// Time of the next step after `t`: on a grid of `rate` steps a second, or where a blink's
// keyframes switch, at the half and at the end of each cycle after the delay (local times).
export function nextChange(t: number, delay: number, duration: number, rate = 0): number {
  if (rate > 0) return (Math.floor((t * rate) / 1000) + 1) * (1000 / rate)
  const half = duration / 2
  if (!(half > 0)) return Infinity
  if (t < delay) return delay
  return delay + (Math.floor((t - delay) / half) + 1) * half
}

// What lies under the opaque starting overlay cannot be seen: the frame's `covered` class pauses
// it in the style sheet, and the steps leave it be too. Asked of the tree, not the computed
// style, which would cost a style query per element and step.
function covered(anim: Animation): boolean {
  const target = (anim.effect as KeyframeEffect | null)?.target
  return !!target?.parentElement?.closest('.app.covered')
}

export function holdAnimations(doc: Document, timers: Pick<Window, 'setTimeout' | 'clearTimeout'> = window): () => void {
  const held: Held[] = []
  let timer: number | undefined
  const now = () => Number(doc.timeline.currentTime ?? performance.now())

  const step = () => {
    timer = undefined
    const t = now()
    let wait = Infinity
    for (let i = held.length - 1; i >= 0; i--) {
      const h = held[i]
      if (!h.anim.effect || h.anim.playState === 'idle') {
        held.splice(i, 1)
        continue
      }
      const local = t - h.origin
      if (!doc.hidden && !covered(h.anim)) h.anim.currentTime = local
      const timing = h.anim.effect.getComputedTiming()
      // Pulses step together on the page's own grid, so their steps make one frame.
      const next = h.rate
        ? nextChange(t, 0, 0, h.rate) - t
        : nextChange(local, Number(timing.delay ?? 0), Number(timing.duration)) - local
      wait = Math.min(wait, next)
    }
    // A hidden page draws nothing; the first step after it is shown puts every one right.
    if (wait < Infinity && !doc.hidden) timer = timers.setTimeout(step, Math.max(wait, 1))
  }
  const restart = () => {
    if (timer !== undefined) timers.clearTimeout(timer)
    step()
  }

  const onStart = (e: Event) => {
    if (!((e as AnimationEvent).animationName in HELD) || !(e.target instanceof Element)) return
    for (const anim of e.target.getAnimations()) {
      const rate = HELD[(anim as CSSAnimation).animationName]
      if (rate === undefined || held.some((h) => h.anim === anim)) continue
      const local = Number(anim.currentTime ?? 0)
      anim.pause()
      held.push({ anim, origin: now() - local, rate })
    }
    restart()
  }
  doc.addEventListener('animationstart', onStart)
  doc.addEventListener('visibilitychange', restart)
  return () => {
    doc.removeEventListener('animationstart', onStart)
    doc.removeEventListener('visibilitychange', restart)
    if (timer !== undefined) timers.clearTimeout(timer)
    for (const h of held) h.anim.play()
    held.length = 0
  }
}
