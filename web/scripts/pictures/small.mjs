// The small pictures: the rank icon's frame, crossed swords, the three faction heads and the
// chat glyph of the sidebar's community button. All drawn on small grids and enlarged by whole
// factors, so they stay crisp when the page draws them pixelated.
import { Raster, fromGrid, rgba } from './raster.mjs'
import { depthMap, outlineOf } from './shape.mjs'

// 88 x 88: a chamfered gold frame around a dark well (22 x 22 cells of 4 px)
export function iconFrame() {
  const n = 22
  const chamfer = 4
  const inside = (x, y) => {
    const cx = Math.min(x, n - 1 - x)
    const cy = Math.min(y, n - 1 - y)
    return cx + cy >= chamfer
  }
  const depth = depthMap(n, n, inside)
  const cells = new Raster(n, n)
  for (let y = 0; y < n; y++) {
    for (let x = 0; x < n; x++) {
      const d = depth[y][x]
      if (d < 0) continue
      const lit = x + y < n - 1 // upper-left half of the ring catches the light
      let c
      if (d === 0) c = '#0b0a0f'
      else if (d === 1) c = lit ? '#fef481' : '#dd6003'
      else if (d === 2) c = lit ? '#fbeb3c' : '#f19a0f'
      else if (d === 3) c = '#380000'
      else c = y < 8 ? '#24232c' : '#1c1b22'
      cells.set(x, y, rgba(c))
    }
  }
  return cells.scaled(4)
}

// 38 x 38: two swords crossed, tips up (19 x 19 cells of 2 px)
export function crossedSwords() {
  const n = 19
  const grid = Array.from({ length: n }, () => new Array(n).fill(null))
  const put = (x, y, c) => {
    if (x >= 0 && y >= 0 && x < n && y < n) grid[y][x] = c
  }
  const sword = (mirror) => {
    const X = (x) => (mirror ? n - 1 - x : x)
    // blade from the guard (5, 13) up to the tip (16, 2), two cells wide along the diagonal
    for (let i = 0; i <= 10; i++) {
      put(X(6 + i), 12 - i, '#e7e9f5')
      put(X(6 + i), 13 - i, i === 10 ? null : '#9a9fc1')
    }
    put(X(16), 1, '#e7e9f5')
    // guard across the blade, grip, pommel
    for (const [x, y] of [[3, 11], [4, 12], [5, 13], [6, 14], [7, 15]]) put(X(x), y, '#f19a0f')
    put(X(4), 12, '#fbeb3c')
    for (const [x, y] of [[4, 14], [3, 15]]) put(X(x), y, '#7a2c06')
    put(X(2), 16, '#fbeb3c')
  }
  sword(true)
  sword(false)
  const filled = grid.map((row) => row.map((c) => c !== null))
  const cells = new Raster(n, n)
  for (const [x, y] of outlineOf(filled, n, n)) cells.set(x, y, rgba('#0b0a0f'))
  grid.forEach((row, y) => row.forEach((c, x) => c && cells.set(x, y, rgba(c))))
  return cells.scaled(2)
}

const OUTLINE = '#0b0a0f'

// villagers: a smiling farmer under a straw hat
export function villagerHead() {
  return fromGrid(
    [
      '................',
      '.....kkkkkk.....',
      '....khhhhhhk....',
      '...khhhhhhhhk...',
      '...kbbbbbbbbk...',
      '.kkhhhhhhhhhhkk.',
      'kHHHHHHHHHHHHHHk',
      '.kkaassssssaakk.',
      '..kassssssssak..',
      '..ksepssssepsk..',
      '..kssssSSssssk..',
      '..kssmssssmssk..',
      '..ksssmmmmsssk..',
      '...kssssssssk...',
      '....kSSSSSSk....',
      '.....kkkkkk.....',
    ],
    {
      k: OUTLINE, h: '#e8c15a', H: '#b8862c', b: '#7a2c06', a: '#5a3a22',
      s: '#e3a57c', S: '#b97a55', e: '#f4efe6', p: '#2b2a3a', m: '#7a3b2e',
    },
  ).scaled(4)
}

// monsters: a horned imp with glowing eyes and fangs (few colours: stored as a palette picture)
export function monsterHead() {
  return fromGrid(
    [
      '.kk..........kk.',
      '.knk........knk.',
      '.knNk......kNnk.',
      '..knNkkkkkkNnk..',
      '..kuvvvvvvvvuk..',
      '.kuvvvvvvvvvvuk.',
      '.kuvvvvvvvvvvuk.',
      '.kuyrruvvuyrruk.',
      '.kurrwuvvuwrruk.',
      '.kuuuuuvvuuuuuk.',
      '.kwuuuuuuuuuuwk.',
      '.kwqqqqqqqqqqwk.',
      '.kwqfqqqqqqfqwk.',
      '..kwfqqqqqqfwk..',
      '...kwwuuuuwwk...',
      '....kkkkkkkk....',
    ],
    {
      k: OUTLINE, n: '#d8d0b8', N: '#9a8f78', v: '#7a56b0', u: '#5b3d8a', w: '#3d2860',
      r: '#ff3b2f', y: '#ffd27a', q: '#1a0f24', f: '#f4efe6',
    },
  ).scaled(4)
}

// piglins: a boar's head with tusks; 64 x 51, so the last pixel row of the grid is cut
export function piglinHead() {
  const full = fromGrid(
    [
      '.kk..........kk.',
      'kpPk........kPpk',
      'kpPPkkkkkkkkPPpk',
      '.kppllllllllppk.',
      '.kpllllllllllpk.',
      '.kplellllllelpk.',
      '.kpllllllllllpk.',
      '.kpPssssssssPpk.',
      '.kpsSoSssSoSspk.',
      '.ktpsssssssSptk.',
      '.ktpPSSSSSSPPtk.',
      '..kPPPPPPPPPPk..',
      '...kkkkkkkkkk...',
    ],
    {
      k: OUTLINE, p: '#c97a6a', P: '#9c5548', l: '#e29a88', e: '#1a0f0a',
      s: '#f0b0a0', S: '#d08878', o: '#4a1a1a', t: '#fef4d8',
    },
  ).scaled(4)
  return full.cropped(0, 0, 64, 51)
}

// 16 x 16 white speech bubble with three dots cut out
export function chatGlyph() {
  return fromGrid(
    [
      '................',
      '................',
      '...##########...',
      '..############..',
      '.##############.',
      '.##############.',
      '.##..##..##..##.',
      '.##..##..##..##.',
      '.##############.',
      '.##############.',
      '..############..',
      '...##########...',
      '....###.........',
      '....##..........',
      '....#...........',
      '................',
    ],
    { '#': '#ffffff' },
  )
}
