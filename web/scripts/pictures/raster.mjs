// A plain RGBA pixel buffer with the few drawing operations our pixel art needs.

export function rgba(hex, alpha = 255) {
  const h = hex.replace('#', '')
  const full = h.length === 3 ? [...h].map((c) => c + c).join('') : h
  const n = parseInt(full.slice(0, 6), 16)
  const a = full.length === 8 ? parseInt(full.slice(6, 8), 16) : alpha
  return [(n >> 16) & 255, (n >> 8) & 255, n & 255, a]
}

export function mix(a, b, t) {
  return a.map((v, i) => Math.round(v + (b[i] - v) * t))
}

export class Raster {
  constructor(width, height) {
    this.width = width
    this.height = height
    this.data = new Uint8ClampedArray(width * height * 4)
  }

  get(x, y) {
    const i = (y * this.width + x) * 4
    return [this.data[i], this.data[i + 1], this.data[i + 2], this.data[i + 3]]
  }

  set(x, y, c) {
    if (x < 0 || y < 0 || x >= this.width || y >= this.height) return
    const i = (y * this.width + x) * 4
    this.data[i] = c[0]
    this.data[i + 1] = c[1]
    this.data[i + 2] = c[2]
    this.data[i + 3] = c[3] ?? 255
  }

  // source-over of colour c (its own alpha times `alpha`)
  blend(x, y, c, alpha = 1) {
    if (x < 0 || y < 0 || x >= this.width || y >= this.height) return
    const i = (y * this.width + x) * 4
    const sa = ((c[3] ?? 255) / 255) * alpha
    const da = this.data[i + 3] / 255
    const oa = sa + da * (1 - sa)
    if (oa === 0) return
    for (let k = 0; k < 3; k++) {
      this.data[i + k] = (c[k] * sa + this.data[i + k] * da * (1 - sa)) / oa
    }
    this.data[i + 3] = oa * 255
  }

  // adds light: each channel grows by c × strength
  add(x, y, c, strength) {
    if (x < 0 || y < 0 || x >= this.width || y >= this.height) return
    const i = (y * this.width + x) * 4
    for (let k = 0; k < 3; k++) this.data[i + k] = this.data[i + k] + c[k] * strength
  }

  fillRect(x, y, w, h, c) {
    for (let yy = Math.max(0, y); yy < Math.min(this.height, y + h); yy++) {
      for (let xx = Math.max(0, x); xx < Math.min(this.width, x + w); xx++) this.set(xx, yy, c)
    }
  }

  // copies src onto this raster at (x, y), blending by alpha
  draw(src, x, y) {
    for (let sy = 0; sy < src.height; sy++) {
      for (let sx = 0; sx < src.width; sx++) {
        const c = src.get(sx, sy)
        if (c[3] > 0) this.blend(x + sx, y + sy, c)
      }
    }
  }

  // nearest-neighbour enlargement by a whole factor
  scaled(factor) {
    const out = new Raster(this.width * factor, this.height * factor)
    for (let y = 0; y < out.height; y++) {
      for (let x = 0; x < out.width; x++) out.set(x, y, this.get(Math.floor(x / factor), Math.floor(y / factor)))
    }
    return out
  }

  cropped(x, y, w, h) {
    const out = new Raster(w, h)
    for (let yy = 0; yy < h; yy++) for (let xx = 0; xx < w; xx++) out.set(xx, yy, this.get(x + xx, y + yy))
    return out
  }
}

// A raster from rows of characters, each naming a colour of the palette ('.' or ' ' is clear).
export function fromGrid(rows, palette) {
  const out = new Raster(Math.max(...rows.map((r) => r.length)), rows.length)
  rows.forEach((row, y) => {
    ;[...row].forEach((ch, x) => {
      if (ch === '.' || ch === ' ') return
      const c = palette[ch]
      if (!c) throw new Error(`no colour for '${ch}'`)
      out.set(x, y, typeof c === 'string' ? rgba(c) : c)
    })
  })
  return out
}

// Seeded generator, so that every run draws the same pictures.
export function random(seed) {
  let a = seed >>> 0
  return () => {
    a = (a + 0x6d2b79f5) >>> 0
    let t = a
    t = Math.imul(t ^ (t >>> 15), t | 1)
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61)
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296
  }
}
