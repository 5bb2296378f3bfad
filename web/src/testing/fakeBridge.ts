// A scripted window.__VDH__ for unit tests: answers per command, failures, calls held open,
// and a log of what the page sent.
type Answer = unknown | Fails | Held | ((args: Record<string, unknown>) => unknown)

export class Fails {
  constructor(readonly text: string) {}
}
export const fails = (text: string) => new Fails(text)

export class Held {}
// Calls of this command stay open until settled through bridge.pending(command).
export const held = () => new Held()

interface Pending {
  args: Record<string, unknown>
  resolve: (v: unknown) => void
  reject: (text: string) => void
}

export function fakeBridge(answers: Record<string, Answer> = {}) {
  const calls: { cmd: string; args: Record<string, unknown> }[] = []
  const open = new Map<string, Pending[]>()
  const listeners = new Map<string, ((e: { event: string; payload: unknown }) => void)[]>()
  window.__VDH__ = {
    invoke(cmd, args = {}) {
      calls.push({ cmd, args })
      if (!Object.prototype.hasOwnProperty.call(answers, cmd)) {
        if (cmd.startsWith('plugin:window|')) return Promise.resolve(null)
        return Promise.reject(`unknown command \`${cmd}\``)
      }
      const a = answers[cmd]
      if (a instanceof Fails) return Promise.reject(a.text)
      if (a instanceof Held) {
        return new Promise((resolve, reject) => {
          const list = open.get(cmd) ?? []
          open.set(cmd, list)
          const p: Pending = {
            args,
            resolve: (v) => { list.splice(list.indexOf(p), 1); resolve(v) },
            reject: (text) => { list.splice(list.indexOf(p), 1); reject(text) },
          }
          list.push(p)
        })
      }
      if (typeof a === 'function') return Promise.resolve().then(() => (a as (x: Record<string, unknown>) => unknown)(args))
      return Promise.resolve(a)
    },
    listen(event, handler) {
      const list = listeners.get(event) ?? []
      listeners.set(event, list)
      list.push(handler)
      return Promise.resolve(() => list.splice(list.indexOf(handler), 1))
    },
  }
  return {
    answers,
    calls,
    commands: () => calls.map((c) => c.cmd),
    pending: (cmd: string) => open.get(cmd) ?? [],
    emit(event: string, payload: unknown) {
      for (const h of [...(listeners.get(event) ?? [])]) h({ event, payload })
    },
  }
}
