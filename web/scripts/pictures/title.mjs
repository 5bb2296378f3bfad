// The title word-mark: VARDENHOLT in thick block letters on a gentle arch, each block banded
// from cream to orange and bevelled, with a rust extrusion and a maroon outline. 1906 x 631.
import { Raster, mix, rgba } from './raster.mjs'
import { outlineOf } from './shape.mjs'

const GLYPHS = {
  V: ['##..##', '##..##', '##..##', '##..##', '##..##', '##..##', '.####.', '.####.', '..##..'],
  A: ['.####.', '##..##', '##..##', '##..##', '######', '##..##', '##..##', '##..##', '##..##'],
  R: ['#####.', '##..##', '##..##', '##..##', '#####.', '##.##.', '##..##', '##..##', '##..##'],
  D: ['#####.', '##..##', '##..##', '##..##', '##..##', '##..##', '##..##', '##..##', '#####.'],
  E: ['######', '##....', '##....', '##....', '#####.', '##....', '##....', '##....', '######'],
  N: ['##..##', '###.##', '###.##', '######', '##.###', '##.###', '##..##', '##..##', '##..##'],
  H: ['##..##', '##..##', '##..##', '##..##', '######', '##..##', '##..##', '##..##', '##..##'],
  O: ['.####.', '##..##', '##..##', '##..##', '##..##', '##..##', '##..##', '##..##', '.####.'],
  L: ['##....', '##....', '##....', '##....', '##....', '##....', '##....', '##....', '######'],
  T: ['######', '..##..', '..##..', '..##..', '..##..', '..##..', '..##..', '..##..', '..##..'],
}

// one colour per glyph row, top to bottom
const BANDS = ['#fef481', '#fef481', '#fbeb3c', '#fbeb3c', '#f7c52a', '#f19a0f', '#f19a0f', '#e87a08', '#dd6003'].map(
  (c) => rgba(c),
)

export function titleMark(word = 'VARDENHOLT') {
  const W = 1906
  const H = 631
  const S = 13 // one sub-cell; a letter block is 2 x 2 sub-cells
  const gw = Math.floor(W / S)
  const gh = Math.floor(H / S)
  const ox = Math.floor((W - gw * S) / 2)
  const oy = Math.floor((H - gh * S) / 2)
  const letterW = 12
  const gap = 2
  const arch = 8
  // L leaves its upper right open, so the next letter moves closer
  const advance = (ch) => letterW + (ch === 'L' ? 0 : gap)
  const starts = []
  let run = 0
  for (const ch of word) {
    starts.push(run)
    run += advance(ch)
  }
  const span = run - gap
  const x0 = Math.floor((gw - span - 2) / 2)
  const glyphH = 18
  const y0 = Math.floor((gh - (glyphH + arch + 3)) / 2) + arch

  // sub-cell maps: letter band (row index) or -1, extrusion depth, outline
  const band = Array.from({ length: gh }, () => new Array(gw).fill(-1))
  const mid = (word.length - 1) / 2
  ;[...word].forEach((ch, i) => {
    const g = GLYPHS[ch]
    const lift = Math.round(arch * (1 - ((i - mid) / mid) ** 2))
    const lx = x0 + starts[i]
    const ly = y0 - lift
    g.forEach((row, r) => {
      ;[...row].forEach((cell, c) => {
        if (cell !== '#') return
        for (let dy = 0; dy < 2; dy++) for (let dx = 0; dx < 2; dx++) band[ly + r * 2 + dy][lx + c * 2 + dx] = r
      })
    })
  })
  const solid = band.map((row) => row.map((v) => v >= 0))
  const extrude = Array.from({ length: gh }, () => new Array(gw).fill(0))
  for (let y = 0; y < gh; y++) {
    for (let x = 0; x < gw; x++) {
      if (!solid[y][x]) continue
      for (const [dx, dy, d] of [[1, 1, 1], [1, 2, 2]]) {
        const ex = x + dx
        const ey = y + dy
        if (ey < gh && ex < gw && !solid[ey][ex] && (extrude[ey][ex] === 0 || extrude[ey][ex] > d)) extrude[ey][ex] = d
      }
    }
  }
  const body = solid.map((row, y) => row.map((v, x) => v || extrude[y][x] > 0))
  const outline = outlineOf(body, gw, gh)

  const img = new Raster(W, H)
  const maroon = rgba('#380000')
  const white = rgba('#ffffff')
  const rust = rgba('#7a2c06')
  for (const [x, y] of outline) img.fillRect(ox + x * S, oy + y * S, S, S, maroon)
  for (let y = 0; y < gh; y++) {
    for (let x = 0; x < gw; x++) {
      const px = ox + x * S
      const py = oy + y * S
      if (extrude[y][x]) img.fillRect(px, py, S, S, rgba(extrude[y][x] === 1 ? '#a83208' : '#7a2c06'))
      const b = band[y][x]
      if (b < 0) continue
      const base = BANDS[b]
      img.fillRect(px, py, S, S, base)
      // the letters' outer edges are bevelled: lit where open above, shaded where open below
      if (!solid[y - 1]?.[x]) img.fillRect(px, py, S, 5, mix(base, white, 0.45))
      if (!solid[y + 1]?.[x]) img.fillRect(px, py + S - 5, S, 5, mix(base, rust, 0.35))
    }
  }
  return img
}
