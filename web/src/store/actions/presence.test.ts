import { afterEach, describe, expect, it } from 'vitest'
import { createController } from '../controller'
import { fakeBridge } from '../../testing/fakeBridge'

afterEach(() => {
  delete window.__VDH__
})

function setup() {
  const bridge = fakeBridge({ set_presence: null })
  const c = createController()
  c.set({ player: { uuid: 'u', name: 'Steve' } as never, queues: [{ id: 'ranked_1v1', name: 'Ranked', waiting: 1 }] })
  const sent = () => bridge.calls.filter((x) => x.cmd === 'set_presence').map((x) => x.args.status)
  return { c, sent }
}

describe('presence sending', () => {
  it('sends once per change', () => {
    const { c, sent } = setup()
    c.presence()
    c.presence()
    c.set({ status: { queue: { queue: 'ranked_1v1', region: 'eu', since: '' } } })
    c.presence()
    c.presence()
    expect(sent().map((r) => (r as { details: string }).details)).toEqual(['In the launcher', 'In queue'])
  })

  it('a queue name changing in the list alone sends a new record', () => {
    const { c, sent } = setup()
    c.set({ status: { queue: { queue: 'ranked_1v1', region: 'eu', since: '' } } })
    c.presence()
    c.s.queues[0].name = 'Ranked 1v1'
    c.presence()
    expect(sent().map((r) => (r as { state: string }).state)).toEqual(['Ranked · EU', 'Ranked 1v1 · EU'])
  })

  it('the switch off sends null once, and nothing more until it is on again', () => {
    const { c, sent } = setup()
    c.presence()
    c.toggleDiscordPresence()
    c.presence()
    c.presence(true)
    expect(sent().slice(1)).toEqual([null])
    expect(localStorage.getItem('vdh.discordPresence')).toBe('false')
    c.toggleDiscordPresence()
    expect(sent()).toHaveLength(3)
  })

  it('signing out clears the activity', () => {
    const { c, sent } = setup()
    c.presence()
    c.presence(true)
    expect(sent()[1]).toBeNull()
  })
})
