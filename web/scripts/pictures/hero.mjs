// The cavern backdrop: a dark cave mouth in blocky stone, lit by ore veins and a lava seam, drawn
// at 240 x 150 blocks and enlarged to 1920 x 1200, with the glows added at full size.
import { Raster, mix, random, rgba } from './raster.mjs'

const BW = 240
const BH = 150
const BLOCK = 8

function noise2(seed) {
  const rnd = random(seed)
  const perm = Array.from({ length: 256 }, (_, i) => i)
  for (let i = 255; i > 0; i--) {
    const j = Math.floor(rnd() * (i + 1))
    ;[perm[i], perm[j]] = [perm[j], perm[i]]
  }
  const val = perm.map(() => rnd())
  const h = (x, y) => val[(perm[(x & 255)] + (y & 255)) & 255]
  const smooth = (t) => t * t * (3 - 2 * t)
  const at = (x, y) => {
    const xi = Math.floor(x)
    const yi = Math.floor(y)
    const u = smooth(x - xi)
    const v = smooth(y - yi)
    const a = h(xi, yi) + (h(xi + 1, yi) - h(xi, yi)) * u
    const b = h(xi, yi + 1) + (h(xi + 1, yi + 1) - h(xi, yi + 1)) * u
    return a + (b - a) * v
  }
  return (x, y, octaves = 4) => {
    let sum = 0
    let amp = 0.5
    let f = 1
    for (let o = 0; o < octaves; o++) {
      sum += amp * at(x * f, y * f)
      amp /= 2
      f *= 2
    }
    return sum / (1 - 0.5 ** octaves)
  }
}

const STONE = ['#0f0e15', '#15131c', '#1b1924', '#22202d', '#2a2736', '#332f41', '#3c374c', '#464057'].map((c) => rgba(c))
const FAR = ['#07060a', '#0a0910', '#0e0c15', '#131020'].map((c) => rgba(c))
const ORES = [
  { core: '#fbeb3c', edge: '#f19a0f', glow: '#f19a0f' }, // gold
  { core: '#7ff0ff', edge: '#2fb8d0', glow: '#35c8e0' }, // crystal
  { core: '#ff8a6d', edge: '#c0301c', glow: '#ff4a2a' }, // ember
  { core: '#c8a0ff', edge: '#7a3fd0', glow: '#a45cff' }, // amethyst
  { core: '#8dffa0', edge: '#2fae50', glow: '#3fd870' }, // jade
]

export function heroCavern() {
  const n = noise2(7)
  const n2 = noise2(19)
  const rnd = random(1234)
  const blocks = new Raster(BW, BH)
  const mouth = { x: 124, y: 64, rx: 78, ry: 50 }
  const isOpen = []
  for (let y = 0; y < BH; y++) {
    isOpen.push([])
    for (let x = 0; x < BW; x++) {
      const dx = (x - mouth.x) / mouth.rx
      const dy = (y - mouth.y) / mouth.ry
      // a ragged opening; the floor cuts it off at the bottom
      const edge = 1 + (n(x / 9, y / 9, 3) - 0.5) * 0.55
      const floor = 104 + (n2(x / 14, 3, 3) - 0.5) * 16
      const open = dx * dx + dy * dy < edge * edge && y < floor
      isOpen[y].push(open)
      let c
      if (open) {
        // far chamber: darker toward its centre
        const depth = Math.sqrt(dx * dx + dy * dy)
        const t = n2(x / 6, y / 6, 3) * 0.6 + depth * 0.5
        c = FAR[Math.min(FAR.length - 1, Math.floor(t * FAR.length))]
      } else {
        const grain = n(x / 5, y / 5, 4)
        // stone is lit near the opening's rim and fades into shadow toward the picture's edges
        const r = Math.sqrt(dx * dx + dy * dy)
        const rim = Math.max(0, 1.6 - r) * 0.5
        const edgeDark = Math.max(0, 1 - Math.min(x, BW - 1 - x, y * 1.4, BH - 1 - y) / 34) * 0.35
        const t = Math.max(0, Math.min(0.999, (grain - 0.5) * 1.3 + 0.35 + rim - edgeDark))
        c = STONE[Math.floor(t * STONE.length)]
        if (rnd() < 0.04) c = mix(c, rgba('#000000'), 0.4)
      }
      blocks.set(x, y, c)
    }
  }

  // stalactites hanging into the opening from its upper rim
  for (let i = 0; i < 16; i++) {
    const x = Math.round(mouth.x - mouth.rx * 0.8 + rnd() * mouth.rx * 1.6)
    let top = 0
    while (top < BH && !isOpen[top][x]) top++
    const len = 3 + Math.floor(rnd() * 9)
    for (let k = 0; k < len; k++) {
      const w = Math.max(0, Math.round((len - k) / 4))
      for (let dx = -w; dx <= w; dx++) blocks.set(x + dx, top + k, STONE[2 + ((k + dx) & 1)])
    }
  }

  // ore veins in the walls: a few veins of two or three clusters, each cluster with a glow
  const glows = []
  let veins = 0
  for (let tries = 0; veins < 11 && tries < 4000; tries++) {
    const vx = 6 + Math.floor(rnd() * (BW - 12))
    const vy = 6 + Math.floor(rnd() * (BH - 12))
    if (isOpen[vy][vx]) continue
    const ore = ORES[veins % ORES.length]
    const clusters = 2 + Math.floor(rnd() * 2)
    for (let c = 0; c < clusters; c++) {
      const x = vx + Math.floor(rnd() * 9) - 4
      const y = vy + Math.floor(rnd() * 7) - 3
      if (isOpen[y]?.[x] !== false) continue
      for (let k = 0; k < 5; k++) {
        const ox = x + Math.floor(rnd() * 3) - 1
        const oy = y + Math.floor(rnd() * 3) - 1
        blocks.set(ox, oy, rgba(k < 2 ? ore.core : ore.edge))
      }
      glows.push({ x: (x + 0.5) * BLOCK, y: (y + 0.5) * BLOCK, r: 110, c: rgba(ore.glow), s: 0.3 })
    }
    veins++
  }
  // a few distant lights deep inside the chamber
  for (let i = 0; i < 7; i++) {
    const x = Math.round(mouth.x + (rnd() - 0.5) * mouth.rx)
    const y = Math.round(mouth.y + (rnd() - 0.3) * mouth.ry * 0.8)
    if (!isOpen[y]?.[x]) continue
    const ore = ORES[i % ORES.length]
    blocks.set(x, y, rgba(ore.edge))
    glows.push({ x: (x + 0.5) * BLOCK, y: (y + 0.5) * BLOCK, r: 40, c: rgba(ore.glow), s: 0.18 })
  }
  // a lava pool on the floor, low and to the left, lighting the walls around it
  const pool = { x: 78, y: 131, rx: 34, ry: 6 }
  for (let y = pool.y - pool.ry; y <= pool.y + pool.ry; y++) {
    for (let x = pool.x - pool.rx; x <= pool.x + pool.rx; x++) {
      const d = ((x - pool.x) / pool.rx) ** 2 + ((y - pool.y) / pool.ry) ** 2
      if (d > 1 + (n(x / 3, y / 3, 2) - 0.5) * 0.5) continue
      const hot = n2(x / 4, y / 2, 2)
      blocks.set(x, y, rgba(hot > 0.7 ? '#fef481' : hot > 0.56 ? '#fbeb3c' : hot > 0.4 ? '#f19a0f' : '#dd6003'))
    }
  }
  for (let x = pool.x - pool.rx; x <= pool.x + pool.rx; x += 10) {
    glows.push({ x: x * BLOCK, y: pool.y * BLOCK, r: 260, c: rgba('#dd6003'), s: 0.22 })
  }
  glows.push({ x: pool.x * BLOCK, y: pool.y * BLOCK, r: 620, c: rgba('#dd6003'), s: 0.16 })

  const img = blocks.scaled(BLOCK)
  for (const g of glows) {
    const r2 = g.r * g.r
    for (let y = Math.max(0, Math.floor(g.y - g.r)); y < Math.min(img.height, g.y + g.r); y++) {
      for (let x = Math.max(0, Math.floor(g.x - g.r)); x < Math.min(img.width, g.x + g.r); x++) {
        const d2 = (x - g.x) ** 2 + (y - g.y) ** 2
        if (d2 >= r2) continue
        const f = 1 - Math.sqrt(d2 / r2)
        img.add(x, y, g.c, g.s * f * f)
      }
    }
  }
  return img
}
