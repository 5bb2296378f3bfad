import { afterEach, describe, expect, it } from 'vitest'
import { placeholdHeads } from './heads'
import { headPlaceholder } from './records'

const host = document.createElement('div')
document.body.append(host)
placeholdHeads(document)

afterEach(() => {
  host.replaceChildren()
})

describe('player heads that do not load', () => {
  it.each([
    ['a head', 'head', true],
    ['a big head', 'head head-3', true],
    ['another picture', 'boot-title', false],
  ])('%s shows the placeholder: %s', (_what, cls, replaced) => {
    const img = document.createElement('img')
    img.className = cls
    img.src = 'https://avatars.test/avatar/Steve/36'
    host.append(img)
    img.dispatchEvent(new Event('error'))
    expect(img.src).toBe(replaced ? headPlaceholder : 'https://avatars.test/avatar/Steve/36')
  })
})
