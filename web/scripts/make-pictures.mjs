// Draws the page's pictures (all our own pixel art) into public/assets/. PNGs are written here;
// the two WebP pictures are encoded by the Debian chromium's canvas through playwright-core
// (quality 1 gives lossless WebP). The outputs are committed: run `npm run pictures` after a change.
import { mkdirSync, writeFileSync } from 'node:fs'
import { dirname, join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { emblem } from './pictures/emblem.mjs'
import { heroCavern } from './pictures/hero.mjs'
import { encodePng } from './pictures/png.mjs'
import { chatGlyph, crossedSwords, iconFrame, monsterHead, piglinHead, villagerHead } from './pictures/small.mjs'
import { titleMark } from './pictures/title.mjs'
import { stripWebp } from './pictures/webp.mjs'

const out = join(dirname(fileURLToPath(import.meta.url)), '..', 'public', 'assets')
const CHROMIUM = process.env.CHROMIUM ?? '/usr/bin/chromium'

const pngs = [
  ['title.png', titleMark, {}],
  ['icon_frame.png', iconFrame, {}],
  ['crossed_swords.png', crossedSwords, {}],
  ['villager.png', villagerHead, {}],
  ['creeper.png', monsterHead, { indexed: true }],
  ['grunt.png', piglinHead, {}],
  ['discord.png', chatGlyph, {}],
]

const webps = [
  ['hero-cavern.webp', heroCavern, 0.72],
  ['icon.webp', () => emblem(96), 1],
]

async function encodeWebp(rasters) {
  const { chromium } = await import('playwright-core')
  const browser = await chromium.launch({
    executablePath: CHROMIUM,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-dev-shm-usage'],
  })
  try {
    const page = await browser.newPage()
    const results = []
    for (const { raster, quality } of rasters) {
      const url = await page.evaluate(
        ({ width, height, pixels, quality }) => {
          const bytes = Uint8ClampedArray.from(atob(pixels), (c) => c.charCodeAt(0))
          const canvas = document.createElement('canvas')
          canvas.width = width
          canvas.height = height
          canvas.getContext('2d').putImageData(new ImageData(bytes, width, height), 0, 0)
          return canvas.toDataURL('image/webp', quality)
        },
        {
          width: raster.width,
          height: raster.height,
          pixels: Buffer.from(raster.data.buffer).toString('base64'),
          quality,
        },
      )
      if (!url.startsWith('data:image/webp;base64,')) throw new Error('this chromium cannot encode WebP')
      results.push(stripWebp(Buffer.from(url.slice(url.indexOf(',') + 1), 'base64')))
    }
    return results
  } finally {
    await browser.close()
  }
}

mkdirSync(out, { recursive: true })
for (const [name, draw, opts] of pngs) {
  const file = encodePng(draw(), opts)
  writeFileSync(join(out, name), file)
  console.log(`${name}: ${file.length} bytes`)
}
const encoded = await encodeWebp(webps.map(([, draw, quality]) => ({ raster: draw(), quality })))
webps.forEach(([name], i) => {
  writeFileSync(join(out, name), encoded[i])
  console.log(`${name}: ${encoded[i].length} bytes`)
})
