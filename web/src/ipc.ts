// The page's one road to the back end: commands by name with a JSON object of arguments,
// the four events, and the window operations on its own window.

export type EventName = 'progress' | 'update-progress' | 'game-started' | 'game-exit'

export interface BackendEvent<T> {
  event: string
  payload: T
}

export type Attention = 'critical' | 'informational' | null

const NO_BRIDGE = 'the launcher back end is not available'

function bridge(): VdhBridge {
  const b = window.__VDH__
  if (!b) throw new Error(NO_BRIDGE)
  return b
}

// Resolves with the command's JSON answer; rejects with its error text.
export function invoke<T = unknown>(command: string, args: Record<string, unknown> = {}): Promise<T> {
  let b: VdhBridge
  try {
    b = bridge()
  } catch {
    return Promise.reject(NO_BRIDGE)
  }
  return b.invoke(command, args) as Promise<T>
}

// Resolves with a function that stops listening.
export function listen<T = unknown>(event: EventName, handler: (event: BackendEvent<T>) => void): Promise<() => void> {
  let b: VdhBridge
  try {
    b = bridge()
  } catch {
    return Promise.reject(NO_BRIDGE)
  }
  return b.listen(event, handler as (event: BackendEvent<unknown>) => void)
}

function windowOp(op: string, args: Record<string, unknown> = {}): Promise<void> {
  return invoke<void>(`plugin:window|${op}`, args)
}

export const appWindow = {
  hide: () => windowOp('hide'),
  show: () => windowOp('show'),
  setFocus: () => windowOp('set_focus'),
  requestUserAttention: (kind: Attention) => windowOp('request_user_attention', { value: kind }),
  close: () => windowOp('close'),
}
