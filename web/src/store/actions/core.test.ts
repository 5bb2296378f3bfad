import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createController } from '../controller'
import type { AppController } from '../controller'

type Answer = (args: Record<string, unknown>) => unknown

// A bridge that answers commands from a table and keeps the event handlers.
function fakeBridge(answers: Record<string, Answer> = {}) {
  const handlers: Record<string, (e: { event: string; payload: unknown }) => void> = {}
  const calls: [string, Record<string, unknown>][] = []
  window.__VDH__ = {
    invoke: (command, args = {}) => {
      calls.push([command, args])
      const answer = answers[command]
      if (!answer) return Promise.resolve(null)
      try {
        return Promise.resolve(answer(args))
      } catch (e) {
        return Promise.reject(e)
      }
    },
    listen: (event, handler) => {
      handlers[event] = handler
      return Promise.resolve(() => {})
    },
  }
  const emit = (event: string, payload: unknown) => handlers[event]!({ event, payload })
  return { calls, emit, commands: () => calls.map((c) => c[0]) }
}

const flush = () => new Promise<void>((r) => setTimeout(r, 0))

function started(answers: Record<string, Answer> = {}) {
  const bridge = fakeBridge(answers)
  const c = createController()
  c.start = vi.fn(async () => {})
  c.poll = vi.fn(async () => {})
  c.slowPoll = vi.fn(async () => {})
  c.stopWatching = vi.fn(async () => {})
  c.init()
  return { c, bridge }
}

let controllers: AppController[] = []
afterEach(() => {
  for (const c of controllers) clearInterval(c.clock)
  controllers = []
  delete window.__VDH__
  vi.useRealTimers()
  localStorage.clear()
})

function make(answers: Record<string, Answer> = {}) {
  const r = started(answers)
  controllers.push(r.c)
  return r
}

describe('construction', () => {
  it('asks for the game folder and starts', async () => {
    const { c } = make({ game_dir: () => '/home/p/game' })
    await flush()
    expect(c.s.gameDir).toBe('/home/p/game')
    expect(c.start).toHaveBeenCalledTimes(1)
  })

  it('ignores a failed game folder call', async () => {
    const { c } = make({
      game_dir: () => {
        throw 'Permission denied (os error 13)'
      },
    })
    await flush()
    expect(c.s.gameDir).toBe('')
  })
})

describe('toast and tick', () => {
  beforeEach(() => {
    vi.useFakeTimers({ now: 1_000_000 })
  })

  it('a toast lasts past 3.2 s and goes at the first tick after', () => {
    const { c } = make()
    c.toast('Left the queue.')
    vi.advanceTimersByTime(3200)
    expect(c.s.toast).toBe('Left the queue.')
    vi.advanceTimersByTime(250)
    expect(c.s.toast).toBeNull()
  })

  it('a newer toast restarts the time', () => {
    const { c } = make()
    c.toast('first')
    vi.advanceTimersByTime(3000)
    c.toast('second')
    vi.advanceTimersByTime(3200)
    expect(c.s.toast).toBe('second')
    vi.advanceTimersByTime(250)
    expect(c.s.toast).toBeNull()
  })

  it('the clock follows the local time', () => {
    const { c } = make()
    vi.advanceTimersByTime(1000)
    expect(c.s.now).toBe(1_001_000)
  })

  it('the clock stands still while the window is hidden and catches up when it shows', () => {
    const visibility = (state: 'hidden' | 'visible') => {
      Object.defineProperty(document, 'visibilityState', { value: state, configurable: true })
      document.dispatchEvent(new Event('visibilitychange'))
    }
    try {
      const { c } = make()
      c.toast('Left the queue.')
      visibility('hidden')
      vi.advanceTimersByTime(4000)
      // the toast still goes on time
      expect([c.s.now, c.s.toast]).toEqual([1_000_000, null])
      visibility('visible')
      expect(c.s.now).toBe(1_004_000)
    } finally {
      delete (document as { visibilityState?: string }).visibilityState
    }
  })
})

describe('act', () => {
  it.each([
    ['a record', { id: 5 }, { id: 5 }],
    ['null counts as done', null, true],
  ])('answers %s', async (_name, answer, expected) => {
    const { c, bridge } = make({ api: () => answer })
    const result = await c.act('POST', '/api/launcher/lobbies/5/ready', { ready: true }, 'Ready!')
    expect(result).toEqual(expected)
    expect(c.s.toast).toBe('Ready!')
    expect(c.poll).toHaveBeenCalledTimes(1)
    expect(bridge.calls.at(-1)).toEqual(['api', { method: 'POST', path: '/api/launcher/lobbies/5/ready', body: { ready: true } }])
  })

  it('a failure shows the error text, answers null and does not poll', async () => {
    const { c } = make({
      api: () => {
        throw 'queue_closed'
      },
    })
    expect(await c.act('DELETE', '/api/launcher/queue', undefined, 'Left the queue.')).toBeNull()
    expect(c.s.toast).toBe('queue_closed')
    expect(c.poll).not.toHaveBeenCalled()
  })

  it('sends no body when none is given', async () => {
    const { c, bridge } = make()
    await c.apiCall('GET', '/api/launcher/me')
    await c.apiCall('POST', '/api/launcher/queue', null)
    expect(bridge.calls.slice(-2)).toEqual([
      ['api', { method: 'GET', path: '/api/launcher/me' }],
      ['api', { method: 'POST', path: '/api/launcher/queue' }],
    ])
  })
})

describe('gameOpts', () => {
  it.each([
    ['a known size', { ram: 8, res: '2560 × 1440', fullscreen: true }, {}, { ram: 8, width: 2560, height: 1440, fullscreen: true }],
    ['an unknown size', { ram: 6, res: '1920x1080', fullscreen: false }, {}, { ram: 6, width: 0, height: 0, fullscreen: false }],
    ['a key of Object', { ram: 6, res: 'constructor', fullscreen: false }, {}, { ram: 6, width: 0, height: 0, fullscreen: false }],
    ['extra options', { ram: 4, res: '1280 × 720', fullscreen: false }, { tutorial: true }, { ram: 4, width: 1280, height: 720, fullscreen: false, tutorial: true }],
    ['extras override', { ram: 4, res: '1280 × 720', fullscreen: false }, { fullscreen: true }, { ram: 4, width: 1280, height: 720, fullscreen: true }],
  ])('%s', (_name, state, extra, expected) => {
    const c = createController()
    c.set(state)
    expect(c.gameOpts(extra)).toEqual(expected)
  })
})

describe('pref', () => {
  it('sets the field and stores it', () => {
    const c = createController()
    c.pref('mode', 'ranked')
    expect(c.s.mode).toBe('ranked')
    expect(localStorage.getItem('vdh.mode')).toBe('"ranked"')
  })
})

describe('openTab', () => {
  const answers = {
    pack_counts: () => [3, 1, 2],
    api: (args: Record<string, unknown>) => (String(args.path).includes('leaderboard') ? [{ position: 1 }] : { history: [] }),
  }

  it.each([
    ['play', [], false],
    ['settings', ['pack_counts'], false],
    ['profile', ['api /api/launcher/profile/u-1'], false],
    ['leaderboard', ['api /api/launcher/profile/u-1', 'api /api/launcher/leaderboard?limit=100'], false],
    ['live', [], true],
    ['lobbies', [], true],
  ] as const)('%s', async (tab, loads, slow) => {
    const { c, bridge } = make(answers)
    await flush()
    c.set({ player: { uuid: 'u-1', name: 'Ava' }, regionOpen: true })
    const before = bridge.calls.length
    c.openTab(tab)
    await flush()
    expect(c.s.tab).toBe(tab)
    expect(c.s.regionOpen).toBe(false)
    expect(bridge.calls.slice(before).map(([cmd, args]) => (cmd === 'api' ? `api ${args.path}` : cmd))).toEqual(loads)
    expect(c.slowPoll).toHaveBeenCalledTimes(slow ? 1 : 0)
  })

  it('stores what the loads answer', async () => {
    const { c } = make(answers)
    c.set({ player: { uuid: 'u-1', name: 'Ava' } })
    c.openTab('leaderboard')
    c.openTab('settings')
    await flush()
    expect(c.s.profile).toEqual({ history: [] })
    expect(c.s.board).toEqual([{ position: 1, uuid: '', name: '', points: 0, wins: 0, losses: 0 }])
    expect(c.s.packs).toEqual([3, 1, 2])
  })

  it('a failed load keeps the old value', async () => {
    const { c } = make({
      api: () => {
        throw 'HTTP 500'
      },
    })
    c.set({ player: { uuid: 'u-1', name: 'Ava' }, board: [{ position: 9, uuid: 'x', name: 'x', points: 1, wins: 1, losses: 0 }] })
    c.openTab('leaderboard')
    await flush()
    expect(c.s.board).toHaveLength(1)
    expect(c.s.toast).toBeNull()
  })
})

describe('events', () => {
  it.each([
    [{ done: 5, total: 10 }, 0.5],
    [{ done: 30, total: 10 }, 1],
    [{ done: 5, total: 0 }, 0.5],
    [{ done: 5, total: null }, 0.5],
  ])('update-progress %j', (payload, frac) => {
    const { c, bridge } = make()
    bridge.emit('update-progress', payload)
    expect(c.s.boot.frac).toBe(frac)
  })

})

describe('attention', () => {
  it.each([
    [true, 'critical'],
    [false, null],
  ])('%s', (on, value) => {
    const { c, bridge } = make()
    c.attention(on)
    expect(bridge.calls.at(-1)).toEqual(['plugin:window|request_user_attention', { value }])
  })

  it('ignores a failure', async () => {
    make()
    delete window.__VDH__
    const c = createController()
    expect(() => c.attention(true)).not.toThrow()
    await flush()
  })
})

describe('install', () => {
  it('a failed run clears the last progress', async () => {
    const { c } = make({
      install: () => {
        throw 'mod download failed'
      },
    })
    c.set({ progress: { stage: 'mods', done: 3, total: 9 } })
    await expect(c.runInstall({ quick: true })).rejects.toBe('mod download failed')
    expect(c.s.progress).toBeNull()
  })

  it('a good run keeps it and answers the version record', async () => {
    const { c, bridge } = make({ install: () => ({ forge: '47.4.0' }) })
    c.set({ progress: { stage: 'done', done: 1, total: 1 } })
    await expect(c.runInstall()).resolves.toEqual({ forge: '47.4.0' })
    expect(c.s.progress).toEqual({ stage: 'done', done: 1, total: 1 })
    expect(bridge.calls.at(-1)).toEqual(['install', {}])
  })
})
