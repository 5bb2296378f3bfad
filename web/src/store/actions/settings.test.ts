import { afterEach, describe, expect, it, vi } from 'vitest'
import { createController } from '../controller'
import { fakeBridge, fails, held } from '../../testing/fakeBridge'

afterEach(() => {
  delete window.__VDH__
})

function setup(answers: Record<string, unknown>) {
  const bridge = fakeBridge(answers)
  const c = createController()
  c.repair = vi.fn(async () => {})
  c.set({ gameDir: '/old/game' })
  return { c, bridge }
}

const flush = () => new Promise<void>((r) => setTimeout(r, 0))

describe('moving the game folder', () => {
  it.each([
    { what: 'moved', answer: '/new/game', dir: '/new/game', toast: 'Game moved. Checking the files…', repairs: 1 },
    { what: 'cancelled', answer: null, dir: '/old/game', toast: null, repairs: 0 },
    { what: 'refused', answer: fails('the folder is not empty'), dir: '/old/game', toast: 'Couldn’t move the game: the folder is not empty', repairs: 0 },
  ])('$what', async ({ answer, dir, toast, repairs }) => {
    const { c } = setup({ move_game: answer })
    await c.moveGame()
    expect([c.s.gameDir, c.s.toast, c.s.moving, (c.repair as ReturnType<typeof vi.fn>).mock.calls.length]).toEqual([dir, toast, false, repairs])
  })

  it('a running game stops the move before the folder picker', async () => {
    const { c, bridge } = setup({ move_game: '/x' })
    c.set({ gameRunning: true })
    await c.moveGame()
    expect([c.s.toast, bridge.commands()]).toEqual(['Close Minecraft first.', []])
  })

  it('a second click while moving starts nothing', async () => {
    const { c, bridge } = setup({ move_game: held() })
    void c.moveGame()
    await flush()
    await c.moveGame()
    expect(bridge.commands()).toEqual(['move_game'])
    expect(c.s.moving).toBe(true)
    bridge.pending('move_game')[0].resolve(null)
    await flush()
    expect(c.s.moving).toBe(false)
  })
})

describe('settings choices', () => {
  it('a default-region chip sets the default and the current region', () => {
    const { c } = setup({})
    c.chooseDefaultRegion('na')
    expect([c.s.defRegion, c.s.region, localStorage.getItem('vdh.defRegion'), localStorage.getItem('vdh.region')]).toEqual(['na', 'na', '"na"', '"na"'])
  })

  it('a folder that cannot be opened shows why', async () => {
    const { c } = setup({ open: fails('no handler') })
    await c.openFolder('/old/game/mods')
    expect(c.s.toast).toBe('no handler')
  })
})
