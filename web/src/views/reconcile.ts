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

// Whether `prev` shows what `next` shows, functions aside; the pairs of functions met on the
// way go to `handlers`.
function same(prev: unknown, next: unknown, depth: number, handlers: [Handler, Handler][]): boolean {
  if (Object.is(prev, next)) return true
  if (typeof prev === 'function' && typeof next === 'function') {
    handlers.push([prev as Handler, next as Handler])
    return true
  }
  if (depth > 32) return false
  if (Array.isArray(prev) && Array.isArray(next)) {
    if (prev.length !== next.length) return false
    for (let i = 0; i < prev.length; i++) if (!same(prev[i], next[i], depth + 1, handlers)) return false
    return true
  }
  if (isPlain(prev) && isPlain(next)) {
    const keys = Object.keys(prev)
    if (keys.length !== Object.keys(next).length) return false
    for (const k of keys) if (!(k in next) || !same(prev[k], next[k], depth + 1, handlers)) return false
    return true
  }
  return false
}

// Replaces every function in a fresh model by a forwarder, in place.
function forward(v: unknown, depth: number, seen: Set<object>): void {
  if (depth > 32 || v === null || typeof v !== 'object' || seen.has(v)) return
  seen.add(v)
  if (!Array.isArray(v) && !isPlain(v)) return
  const slots = v as Record<string, unknown>
  for (const k of Object.keys(slots)) {
    const x = slots[k]
    if (typeof x === 'function') slots[k] = forwarder(x as Handler)
    else forward(x, depth + 1, seen)
  }
}

export function reconcile<T extends object>(prev: T | undefined, next: T): T {
  const handlers: [Handler, Handler][] = []
  if (prev !== undefined && same(prev, next, 0, handlers)) {
    // The kept forwarders call the newest closures of their places.
    for (const [p, n] of handlers) if (p[TARGET]) p[TARGET] = n[TARGET] ?? n
    return prev
  }
  forward(next, 0, new Set())
  return next
}
