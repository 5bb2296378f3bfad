// Checks shared by the scenarios: fonts, pictures and icons, texts on screen.
import assert from 'node:assert/strict'
import { assetPaths } from './shell-config.mjs'

// Every text on screen is drawn in its own face: the faces it needs have loaded (none failed)
// and its first family is one of the page's fonts.
export async function assertFontsLoaded(sc) {
  const result = await sc.page.evaluate(async () => {
    await document.fonts.ready
    const families = new Set([...document.fonts].map((f) => f.family.replace(/"/g, '')))
    const bad = []
    const seen = new Set()
    for (const el of document.querySelectorAll('body *')) {
      const own = [...el.childNodes].filter((n) => n.nodeType === 3).map((n) => n.textContent.trim()).join('')
      if (!own || !el.checkVisibility()) continue
      const st = getComputedStyle(el)
      const font = `${st.fontStyle} ${st.fontWeight} ${st.fontSize} ${st.fontFamily}`
      const first = st.fontFamily.split(',')[0].trim().replace(/"/g, '')
      if (seen.has(font + own)) continue
      seen.add(font + own)
      if (!families.has(first)) bad.push(`${first} is not a page font: "${own}"`)
      else if (!document.fonts.check(font, own)) bad.push(`${font} not loaded for "${own}"`)
    }
    const failed = [...document.fonts].filter((f) => f.status === 'error').map((f) => `${f.family} ${f.weight}`)
    return { bad, failed, used: [...seen].length }
  })
  assert.deepEqual(result.failed, [], 'font faces failed to load')
  assert.deepEqual(result.bad, [])
  assert.ok(result.used > 0, 'no text on screen')
}

// Every picture and icon of the build answers 200 and decodes in the page; every picture the
// page shows has been drawn.
export async function assertPicturesLoad(sc) {
  const paths = assetPaths(sc.dist)
    .filter((p) => /\.(png|webp|svg)$/.test(p))
  assert.ok(paths.some((p) => p.startsWith('/assets/pixelarticons/')), 'no icons in the build')
  const broken = await sc.page.evaluate(async (list) => {
    const bad = []
    for (const p of list) {
      const img = new Image()
      img.src = p
      try {
        await img.decode()
        if (!img.naturalWidth) bad.push(`${p}: empty`)
      } catch {
        bad.push(`${p}: does not decode`)
      }
    }
    for (const img of document.images) if (!img.complete || !img.naturalWidth) bad.push(`${img.src}: not drawn`)
    return bad
  }, paths)
  assert.deepEqual(broken, [])
}

export async function text(page, testId) {
  return (await page.locator(`[data-test="${testId}"]`).innerText()).trim()
}
