// @vitest-environment node
// The committed fonts, icons and pictures: present, in the formats and sizes the page expects,
// and the same as their generators produce.
import { existsSync, readFileSync, readdirSync } from 'node:fs'
import { dirname, join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { inflateSync } from 'node:zlib'
import { describe, expect, it } from 'vitest'
import { faces, fontFaceRules } from './copy-fonts.mjs'
import { icons } from './copy-icons.mjs'
import { EMBLEM_GRID, emblem } from './pictures/emblem.mjs'
import { encodePng } from './pictures/png.mjs'
import { chatGlyph, crossedSwords, iconFrame, monsterHead, piglinHead, villagerHead } from './pictures/small.mjs'
import { titleMark } from './pictures/title.mjs'
import { Raster, random } from './pictures/raster.mjs'
import { webpInfo } from './pictures/webp.mjs'

const web = join(dirname(fileURLToPath(import.meta.url)), '..')
const pub = (...p) => join(web, 'public', ...p)

// Minimal PNG reader for 8-bit RGBA and palette images, to check what the writer produced.
function decodePng(buf) {
  expect(buf.subarray(0, 8).toString('hex')).toBe('89504e470d0a1a0a')
  const chunks = {}
  const idat = []
  for (let o = 8; o < buf.length; ) {
    const len = buf.readUInt32BE(o)
    const type = buf.toString('ascii', o + 4, o + 8)
    const body = buf.subarray(o + 8, o + 8 + len)
    if (type === 'IDAT') idat.push(body)
    else chunks[type] = body
    o += 12 + len
  }
  const width = chunks.IHDR.readUInt32BE(0)
  const height = chunks.IHDR.readUInt32BE(4)
  const colorType = chunks.IHDR[9]
  const bpp = colorType === 6 ? 4 : 1
  const stride = width * bpp
  const raw = inflateSync(Buffer.concat(idat))
  const rows = Buffer.alloc(stride * height)
  for (let y = 0; y < height; y++) {
    const f = raw[y * (stride + 1)]
    for (let i = 0; i < stride; i++) {
      const v = raw[y * (stride + 1) + 1 + i]
      const a = i >= bpp ? rows[y * stride + i - bpp] : 0
      const b = y > 0 ? rows[(y - 1) * stride + i] : 0
      const c = i >= bpp && y > 0 ? rows[(y - 1) * stride + i - bpp] : 0
      let pred = 0
      if (f === 1) pred = a
      else if (f === 2) pred = b
      else if (f === 3) pred = (a + b) >> 1
      else if (f === 4) {
        const p = a + b - c
        const [pa, pb, pc] = [Math.abs(p - a), Math.abs(p - b), Math.abs(p - c)]
        pred = pa <= pb && pa <= pc ? a : pb <= pc ? b : c
      }
      rows[y * stride + i] = (v + pred) & 255
    }
  }
  const rgba = new Uint8ClampedArray(width * height * 4)
  for (let p = 0; p < width * height; p++) {
    if (colorType === 6) rows.copy(Buffer.from(rgba.buffer), p * 4, p * 4, p * 4 + 4)
    else {
      const k = rows[p]
      rgba.set([...chunks.PLTE.subarray(k * 3, k * 3 + 3), chunks.tRNS?.[k] ?? 255], p * 4)
    }
  }
  return { width, height, colorType, chunks: Object.keys(chunks), rgba }
}

// drawing and decoding the large title takes a few seconds on a busy machine
describe('pictures', { timeout: 60_000 }, () => {
  it.each([
    ['title.png', 1906, 631, 6, titleMark],
    ['icon_frame.png', 88, 88, 6, iconFrame],
    ['crossed_swords.png', 38, 38, 6, crossedSwords],
    ['villager.png', 64, 64, 6, villagerHead],
    ['creeper.png', 64, 64, 3, monsterHead],
    ['grunt.png', 64, 51, 6, piglinHead],
    ['discord.png', 16, 16, 6, chatGlyph],
  ])('%s is a %ix%i PNG of colour type %i, as drawn, with no metadata', (name, width, height, colorType, draw) => {
    const file = readFileSync(pub('assets', name))
    expect(encodePng(draw(), { indexed: colorType === 3 }).equals(file)).toBe(true)
    const png = decodePng(file)
    expect([png.width, png.height, png.colorType]).toEqual([width, height, colorType])
    expect(png.chunks.filter((c) => !['IHDR', 'PLTE', 'tRNS', 'IEND'].includes(c))).toEqual([])
    // transparent somewhere (all are cut-out pictures), opaque somewhere
    let clear = false
    let opaque = false
    for (let i = 3; i < png.rgba.length; i += 4) {
      clear ||= png.rgba[i] === 0
      opaque ||= png.rgba[i] === 255
    }
    expect(clear && opaque).toBe(true)
  })

  it.each([
    ['hero-cavern.webp', 1920, 1200, false],
    ['icon.webp', 96, 96, true],
  ])('%s is a %ix%i WebP, lossless %s, without a colour profile', (name, width, height, lossless) => {
    const info = webpInfo(readFileSync(pub('assets', name)))
    expect(info).toMatchObject({ width, height, lossless })
    expect(info.chunks).not.toContain('ICCP')
  })

  it('the PNG writer round-trips noisy RGBA and palette pictures', () => {
    const rnd = random(5)
    const noisy = new Raster(37, 23)
    for (let i = 0; i < noisy.data.length; i++) noisy.data[i] = rnd() * 256
    expect(decodePng(encodePng(noisy)).rgba).toEqual(noisy.data)
    const few = new Raster(20, 9)
    const colours = [[0, 0, 0, 0], [255, 0, 0, 255], [1, 2, 3, 128], [9, 9, 9, 255]]
    for (let p = 0; p < 180; p++) few.set(p % 20, Math.floor(p / 20), colours[Math.floor(rnd() * 4)])
    const png = decodePng(encodePng(few, { indexed: true }))
    expect(png.colorType).toBe(3)
    expect(png.rgba).toEqual(few.data)
  })

  it('the emblem scales by whole factors and refuses others', () => {
    expect(EMBLEM_GRID.every((row) => row.length === 16)).toBe(true)
    expect(EMBLEM_GRID).toHaveLength(16)
    const small = emblem(16)
    const big = emblem(48)
    expect([big.width, big.height]).toEqual([48, 48])
    expect(big.get(3 * 7 + 1, 3 * 4 + 2)).toEqual(small.get(7, 4))
    expect(() => emblem(20)).toThrow()
  })
})

describe('fonts', () => {
  const css = readFileSync(pub('fonts', 'fonts.css'), 'utf8')
  const rules = css.match(/@font-face\s*{[^}]*}/g) ?? []

  it('has sixteen font faces, each swapping in and limited to its subset', () => {
    expect(rules).toHaveLength(16)
    for (const rule of rules) {
      expect(rule).toMatch(/font-display: swap;/)
      expect(rule).toMatch(/unicode-range: U\+[0-9A-F]/)
      expect(rule).toMatch(/src: url\("\/fonts\/[a-z0-9-]+\.woff2"\) format\("woff2"\);/)
    }
  })

  it.each([
    ['Archivo', ['400', '500', '600'], 3],
    ['Pixelify Sans', ['700'], 3],
    ['Silkscreen', ['400', '700'], 2],
  ])('%s comes in weights %j, %i subsets each', (family, weights, subsets) => {
    const mine = rules.filter((r) => r.includes(`font-family: "${family}";`))
    expect(mine).toHaveLength(weights.length * subsets)
    for (const w of weights) expect(mine.filter((r) => r.includes(`font-weight: ${w};`))).toHaveLength(subsets)
  })

  it('ships exactly the referenced woff2 files', () => {
    const referenced = new Set([...css.matchAll(/url\("\/fonts\/([^"]+)"\)/g)].map((m) => m[1]))
    const shipped = readdirSync(pub('fonts')).filter((f) => f !== 'fonts.css')
    expect(shipped.sort()).toEqual([...referenced].sort())
    expect(shipped).toHaveLength(10)
  })

  it('is what the copy script writes from the installed packages', () => {
    const unicodeOf = (pkg, subset) =>
      JSON.parse(readFileSync(join(web, 'node_modules', pkg, 'unicode.json'), 'utf8'))[subset]
    expect(fontFaceRules(unicodeOf)).toBe(css)
    for (const face of faces) {
      for (const subset of face.subsets) {
        const src = readFileSync(join(web, 'node_modules', face.pkg, 'files', face.file(subset)))
        expect(src.equals(readFileSync(pub('fonts', face.file(subset))))).toBe(true)
      }
    }
  })
})

describe('icons', () => {
  it('ships the 22 icons and the licence', () => {
    expect(icons).toHaveLength(22)
    const shipped = readdirSync(pub('assets', 'pixelarticons')).sort()
    expect(shipped).toEqual([...icons.map((i) => `${i}.svg`), 'LICENSE'].sort())
  })

  it('every icon class of the style sheet names a shipped icon', () => {
    const css = readFileSync(join(web, 'src', 'styles', 'recipes.css'), 'utf8')
    const named = [...css.matchAll(/url\("\/assets\/pixelarticons\/([^"]+)"\)/g)].map((m) => m[1])
    expect(named.length).toBe(22)
    for (const file of named) expect(existsSync(pub('assets', 'pixelarticons', file))).toBe(true)
  })
})
