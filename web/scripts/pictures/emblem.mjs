// The launcher's emblem: a gold-rimmed shield with a cream V, drawn on a 16 x 16 grid so that it
// scales by whole factors to 16, 32, 48, 64, 96, 128 and 256 pixels. The sign-in logo (icon.webp)
// and the program's window icons are made from it.
//   node scripts/pictures/emblem.mjs <size> <out.png>   writes one PNG of size x size pixels
import { writeFileSync } from 'node:fs'
import { fileURLToPath } from 'node:url'
import { encodePng } from './png.mjs'
import { fromGrid } from './raster.mjs'

export const EMBLEM_GRID = [
  '................',
  '.kkkkkkkkkkkkkk.',
  '.kyyyyyyyyyyyyk.',
  '.kyrrrrrdddddok.',
  '.kyrccrrddccdok.',
  '.kyrccrrddccdok.',
  '.kyrrccrdccddok.',
  '.kyrrccrdccddok.',
  '.kyrrrccccdddok.',
  '.kyrrrccccdddok.',
  '..korrrccdddok..',
  '...korrrdddok...',
  '....korrddok....',
  '.....kordok.....',
  '......kook......',
  '.......kk.......',
]

export const EMBLEM_PALETTE = {
  k: '#0b0a0f', // outline
  y: '#fbeb3c', // rim, lit side
  o: '#dd6003', // rim, shaded side
  r: '#8a3208', // field, lit half
  d: '#5a1d05', // field, shaded half
  c: '#fef481', // the V
}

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
