// An endless blink changes twice a cycle, yet while it runs WebKit composites the page at the
// display's rate. Each blink is paused where it starts and moved on by a timer at its change
// points only: the same keyframes and timing, a few frames a second instead of sixty.

export const BLINK = 'vdh-blink'

interface Held {
  anim: Animation
  origin: number // timeline time at which the animation's local time was 0
}

// Local time of the next change after `t`: the blink's keyframes switch at the half and at the
// end of each cycle, after the delay.
export function nextChange(t: number, delay: number, duration: number): number {
  const half = duration / 2
  if (!(half > 0)) return Infinity
  if (t < delay) return delay
  return delay + (Math.floor((t - delay) / half) + 1) * half
}

// The page's own style pauses what cannot be seen (under the opaque starting overlay).
function pausedByStyle(anim: Animation): boolean {
  const target = (anim.effect as KeyframeEffect | null)?.target
  return !!target && getComputedStyle(target).animationPlayState.includes('paused')
}

export function holdBlinks(doc: Document, timers: Pick<Window, 'setTimeout' | 'clearTimeout'> = window): () => void {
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
      if (!doc.hidden && !pausedByStyle(h.anim)) h.anim.currentTime = local
      const timing = h.anim.effect.getComputedTiming()
      wait = Math.min(wait, nextChange(local, Number(timing.delay ?? 0), Number(timing.duration)) - local)
    }
    // A hidden page draws nothing; the first step after it is shown puts every blink right.
    if (wait < Infinity && !doc.hidden) timer = timers.setTimeout(step, Math.max(wait, 1))
  }
  const restart = () => {
    if (timer !== undefined) timers.clearTimeout(timer)
    step()
  }

  const onStart = (e: Event) => {
    if ((e as AnimationEvent).animationName !== BLINK || !(e.target instanceof Element)) return
    for (const anim of e.target.getAnimations()) {
      if ((anim as CSSAnimation).animationName !== BLINK || held.some((h) => h.anim === anim)) continue
      const local = Number(anim.currentTime ?? 0)
      anim.pause()
      held.push({ anim, origin: now() - local })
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
