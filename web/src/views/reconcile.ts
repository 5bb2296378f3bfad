// Keeps the view model of the last render when a rebuild shows the same thing: the clock
// and the polls rebuild it several times a second, and most rebuilds change nothing on screen.
// Every handler is a small forwarder to the newest closure of its place, so a kept model still
// acts exactly as the new one would.

type Handler = ((...args: unknown[]) => unknown) & { [TARGET]?: (...args: unknown[]) => unknown }
const TARGET = Symbol('handler target')

function forwarder(fn: Handler): Handler {
  if (fn[TARGET]) return fn
  const f: Handler = (...args: unknown[]) => f[TARGET]!(...args)
  f[TARGET] = fn
  return f
}

function isPlain(v: unknown): v is Record<string, unknown> {
  if (v === null || typeof v !== 'object') return false
  const proto = Object.getPrototypeOf(v)
  return proto === Object.prototype || proto === null
}

// Whether `prev` shows what `next` shows, functions aside.
function same(prev: unknown, next: unknown, depth: number): boolean {
  if (Object.is(prev, next)) return true
  if (typeof prev === 'function' && typeof next === 'function') return true
  if (depth > 32) return false
  if (Array.isArray(prev) && Array.isArray(next)) {
    if (prev.length !== next.length) return false
    for (let i = 0; i < prev.length; i++) if (!same(prev[i], next[i], depth + 1)) return false
    return true
  }
  if (isPlain(prev) && isPlain(next)) {
    const keys = Object.keys(prev)
    if (keys.length !== Object.keys(next).length) return false
    for (const k of keys) if (!(k in next) || !same(prev[k], next[k], depth + 1)) return false
    return true
  }
  return false
}

// Points the forwarders of `prev` at the closures of `next` (the two are the same() shape).
function retarget(prev: unknown, next: unknown, depth: number): void {
  if (Object.is(prev, next) || depth > 32) return
  if (typeof prev === 'function' && typeof next === 'function') {
    const p = prev as Handler
    const n = next as Handler
    if (p[TARGET]) p[TARGET] = n[TARGET] ?? n
    return
  }
  if (Array.isArray(prev) && Array.isArray(next)) {
    for (let i = 0; i < prev.length; i++) retarget(prev[i], next[i], depth + 1)
  } else if (isPlain(prev) && isPlain(next)) {
    for (const k of Object.keys(prev)) retarget(prev[k], next[k], depth + 1)
  }
}

// Replaces every function in a fresh model by a forwarder, in place.
function forward(v: unknown, depth: number, seen: Set<object>): void {
  if (depth > 32 || v === null || typeof v !== 'object' || seen.has(v)) return
  seen.add(v)
  if (Array.isArray(v)) {
    for (let i = 0; i < v.length; i++) {
      if (typeof v[i] === 'function') v[i] = forwarder(v[i] as Handler)
      else forward(v[i], depth + 1, seen)
    }
  } else if (isPlain(v)) {
    for (const k of Object.keys(v)) {
      if (typeof v[k] === 'function') v[k] = forwarder(v[k] as Handler)
      else forward(v[k], depth + 1, seen)
    }
  }
}

export function reconcile<T extends object>(prev: T | undefined, next: T): T {
  if (prev !== undefined && same(prev, next, 0)) {
    retarget(prev, next, 0)
    return prev
  }
  forward(next, 0, new Set())
  return next
}
