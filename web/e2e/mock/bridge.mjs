// A stand-in for the native bridge: the same global the shell injects (window.__VDH__ with
// invoke and listen), with every call answered from the test's side.
//
//   const bridge = new BridgeMock({ boot: { version: '0.1.27' } })
//   bridge.answer('resume', null)              // resolve every call with this value
//   bridge.fail('install', 'disk full')         // reject every call with this text
//   bridge.on('login', (args, call) => ...)     // compute the answer; throw to reject
//   bridge.hold('install')                      // keep calls open: bridge.pending('install')[0].resolve(v)
//   await bridge.emit('progress', {...})        // deliver an event to the page's listeners
//   bridge.calls('install')                     // what the page sent, in order
//   await bridge.waitForCall('login', 2)        // until the second call came
//
// A handler's value may also be a function (args, call) => value | Promise; an Error it throws
// (or a string) becomes the rejection text, as the shell rejects with the error's display text.

export class MockRejection extends Error {}

const WINDOW_OPS = ['hide', 'show', 'set_focus', 'request_user_attention', 'close', 'minimize', 'start_dragging',
  'toggle_maximize']

// Runs in the page before any of its scripts.
function installBridge() {
  if (window.__VDH__) return
  const call = window.__vdhBridgeCall
  const listeners = new Map()
  let nextListener = 1
  // The clock before the test's fake one replaces it.
  const realNow = performance.now.bind(performance)
  // Runs `done` once the microtasks queued so far, and those they queue a few levels deep,
  // have run: the page's handling of an answer and its render all happen in them.
  const afterMicrotasks = (done, hops = 64) => (hops ? queueMicrotask(() => afterMicrotasks(done, hops - 1)) : done())
  const work = []
  // Answers come as JSON text, as the shell's do, so the page parses them itself. The page's
  // work on an answer runs from its parsed value until the page has handled it and patched the
  // document; `parse` is the JSON parse before it.
  const invoke = (cmd, args) =>
    call({ cmd, args }).then((text) => {
      const at = realNow()
      const r = JSON.parse(text)
      const parsed = realNow()
      afterMicrotasks(() => work.push({ cmd, path: args?.path, parse: parsed - at, ms: realNow() - parsed }))
      return r.ok ? r.value : Promise.reject(r.error)
    })
  const listen = (event, handler) => {
    const id = nextListener++
    let set = listeners.get(event)
    if (!set) listeners.set(event, (set = new Map()))
    set.set(id, handler)
    return Promise.resolve(() => { set.delete(id) })
  }
  const emit = (event, payload) => {
    const set = listeners.get(event)
    if (!set) return 0
    for (const h of Array.from(set.values())) {
      try { h({ event, payload }) } catch (e) { setTimeout(() => { throw e }) }
    }
    return set.size
  }
  const takeWork = () => work.splice(0)
  Object.defineProperty(window, '__VDH_MOCK__', { value: Object.freeze({ emit, takeWork }) })
  Object.defineProperty(window, '__VDH__', { value: Object.freeze({ invoke, listen }) })
}

export class BridgeMock {
  constructor(answers = {}) {
    this.handlers = new Map()
    this.log = []
    this.held = new Map()
    this.waiters = []
    this.page = null
    for (const op of WINDOW_OPS) this.answer(`plugin:window|${op}`, null)
    for (const [cmd, value] of Object.entries(answers)) this.answer(cmd, value)
  }

  on(cmd, handler) {
    this.handlers.set(cmd, typeof handler === 'function' ? handler : () => handler)
    return this
  }
  answer(cmd, value) {
    return this.on(cmd, () => structuredClone(value))
  }
  fail(cmd, text) {
    return this.on(cmd, () => { throw new MockRejection(text) })
  }
  // Calls of cmd stay open until the test settles them through pending(cmd).
  hold(cmd) {
    this.held.set(cmd, this.held.get(cmd) ?? [])
    return this
  }
  release(cmd) {
    this.held.delete(cmd)
    return this
  }
  pending(cmd) {
    return this.held.get(cmd) ?? []
  }

  // [{cmd, path, parse, ms}] of the answers since the last call: page time to parse each, and
  // from its value until handled and drawn into the document.
  async takeWork() {
    return this.page.evaluate(() => window.__VDH_MOCK__.takeWork())
  }

  calls(cmd) {
    return cmd === undefined ? this.log : this.log.filter((c) => c.cmd === cmd)
  }
  commands() {
    return this.log.map((c) => c.cmd)
  }
  waitForCall(cmd, count = 1, timeout = 10_000) {
    if (this.calls(cmd).length >= count) return Promise.resolve(this.calls(cmd)[count - 1])
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error(`no call ${count} of ${cmd} within ${timeout} ms; calls: ${this.commands().join(', ')}`)), timeout)
      this.waiters.push({ cmd, count, resolve: (c) => { clearTimeout(timer); resolve(c) } })
    })
  }

  // Delivers an event; answers how many listeners the page had for it.
  async emit(event, payload) {
    if (!this.page) throw new Error('the bridge mock is not attached to a page')
    return this.page.evaluate(([e, p]) => window.__VDH_MOCK__.emit(e, p), [event, payload])
  }

  async attach(page) {
    this.page = page
    await page.exposeBinding('__vdhBridgeCall', async (_source, msg) => JSON.stringify(await this.#dispatch(msg)))
    await page.addInitScript(installBridge)
  }

  async #dispatch({ cmd, args }) {
    const call = { cmd, args: args ?? {}, at: Date.now() }
    this.log.push(call)
    for (const w of this.waiters.filter((w) => w.cmd === cmd && this.calls(cmd).length >= w.count)) {
      this.waiters.splice(this.waiters.indexOf(w), 1)
      w.resolve(this.calls(cmd)[w.count - 1])
    }
    const held = this.held.get(cmd)
    if (held) {
      return new Promise((resolve) => {
        const settle = (answer) => {
          const i = held.indexOf(entry)
          if (i >= 0) held.splice(i, 1)
          resolve(answer)
        }
        const entry = {
          ...call,
          resolve: (value) => settle({ ok: true, value: value ?? null }),
          reject: (text) => settle({ ok: false, error: String(text) }),
        }
        held.push(entry)
      })
    }
    const handler = this.handlers.get(cmd)
    if (!handler) return { ok: false, error: `unknown command \`${cmd}\`` }
    try {
      const value = await handler(call.args, call)
      return { ok: true, value: value ?? null }
    } catch (e) {
      return { ok: false, error: e instanceof Error ? e.message : String(e) }
    }
  }
}
