// The launcher's emblem: a gold-rimmed shield with a cream V, drawn on a 16 x 16 grid so that it
// scales by whole factors to 16, 32, 48, 64, 96, 128 and 256 pixels. The sign-in logo (icon.webp)
// is made here; the program's window icons from the same grid by the build's icon tool.
//   node scripts/pictures/emblem.mjs <size> <out.png>   writes one PNG of size x size pixels
import { readFileSync, writeFileSync } from 'node:fs'
import { fileURLToPath } from 'node:url'
import { encodePng } from './png.mjs'
import { fromGrid } from './raster.mjs'

// The grid and its colours live in emblem.txt, which the program's icon tool reads too.
export function readEmblem(text) {
  const lines = text.split('\n').filter((l) => l.trim() !== '' && !l.startsWith('#'))
  const grid = lines.filter((l) => !/^\S #/.test(l))
  const palette = Object.fromEntries(
    lines.filter((l) => /^\S #/.test(l)).map((l) => [l[0], l.slice(2, 9)]),
  )
  const bad = grid.length !== 16 || grid.some((row) => row.length !== 16 || [...row].some((ch) => ch !== '.' && !palette[ch]))
  if (bad) throw new Error('the emblem is 16 rows of 16 letters, each "." or a letter with a colour')
  return { grid, palette }
}

const { grid: EMBLEM_GRID, palette: EMBLEM_PALETTE } = readEmblem(
  readFileSync(new URL('./emblem.txt', import.meta.url), 'utf8'),
)
export { EMBLEM_GRID, EMBLEM_PALETTE }

export function emblem(size = 16) {
  if (size % 16 !== 0) throw new Error(`the emblem scales by whole factors of 16 px, not to ${size}`)
  return fromGrid(EMBLEM_GRID, EMBLEM_PALETTE).scaled(size / 16)
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const [size, out] = [Number(process.argv[2]), process.argv[3]]
  if (!size || !out) {
    console.error('usage: node emblem.mjs <size, a multiple of 16> <out.png>')
    process.exit(2)
  }
  writeFileSync(out, encodePng(emblem(size)))
}
