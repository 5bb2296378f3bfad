// PNG writer for our generated pictures: truecolour with alpha, or indexed (palette + tRNS) when
// the picture has at most 256 colours and `indexed` is asked for. No metadata chunks.
import { crc32, deflateSync } from 'node:zlib'

function chunk(type, body) {
  const head = Buffer.alloc(8)
  head.writeUInt32BE(body.length, 0)
  head.write(type, 4, 'ascii')
  const crc = Buffer.alloc(4)
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), body])) >>> 0, 0)
  return Buffer.concat([head, body, crc])
}

function paeth(a, b, c) {
  const p = a + b - c
  const pa = Math.abs(p - a)
  const pb = Math.abs(p - b)
  const pc = Math.abs(p - c)
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c
}

// Each row gets the filter with the smallest sum of absolute values (the usual heuristic).
export function filterRows(raw, stride, height, bpp) {
  const out = Buffer.alloc((stride + 1) * height)
  const cand = Array.from({ length: 5 }, () => Buffer.alloc(stride))
  for (let y = 0; y < height; y++) {
    const row = raw.subarray(y * stride, (y + 1) * stride)
    const up = y > 0 ? raw.subarray((y - 1) * stride, y * stride) : Buffer.alloc(stride)
    let best = 0
    let bestSum = Infinity
    for (let f = 0; f < 5; f++) {
      const c = cand[f]
      let sum = 0
      for (let i = 0; i < stride; i++) {
        const a = i >= bpp ? row[i - bpp] : 0
        const b = up[i]
        const d = i >= bpp ? up[i - bpp] : 0
        const pred = f === 0 ? 0 : f === 1 ? a : f === 2 ? b : f === 3 ? (a + b) >> 1 : paeth(a, b, d)
        const v = (row[i] - pred) & 255
        c[i] = v
        sum += v < 128 ? v : 256 - v
      }
      if (sum < bestSum) {
        bestSum = sum
        best = f
      }
    }
    out[y * (stride + 1)] = best
    cand[best].copy(out, y * (stride + 1) + 1)
  }
  return out
}

export function encodePng(raster, { indexed = false } = {}) {
  const { width, height, data } = raster
  const ihdr = Buffer.alloc(13)
  ihdr.writeUInt32BE(width, 0)
  ihdr.writeUInt32BE(height, 4)
  ihdr[8] = 8
  ihdr[10] = 0
  ihdr[11] = 0
  ihdr[12] = 0
  const chunks = []
  let idat
  if (indexed) {
    const index = new Map()
    const raw = Buffer.alloc(width * height)
    for (let p = 0; p < width * height; p++) {
      let key = ((data[p * 4] << 24) | (data[p * 4 + 1] << 16) | (data[p * 4 + 2] << 8) | data[p * 4 + 3]) >>> 0
      if (data[p * 4 + 3] === 0) key = 0
      if (!index.has(key)) index.set(key, index.size)
      raw[p] = index.get(key)
    }
    if (index.size > 256) throw new Error(`${index.size} colours do not fit a palette`)
    const keys = [...index.keys()]
    const plte = Buffer.alloc(keys.length * 3)
    const trns = Buffer.alloc(keys.length)
    keys.forEach((k, i) => {
      plte[i * 3] = k >>> 24
      plte[i * 3 + 1] = (k >>> 16) & 255
      plte[i * 3 + 2] = (k >>> 8) & 255
      trns[i] = k & 255
    })
    ihdr[9] = 3
    chunks.push(chunk('PLTE', plte))
    if (trns.some((a) => a !== 255)) chunks.push(chunk('tRNS', trns.subarray(0, 1 + trns.findLastIndex((a) => a !== 255))))
    // indexed rows compress best unfiltered
    const rows = Buffer.alloc((width + 1) * height)
    for (let y = 0; y < height; y++) raw.copy(rows, y * (width + 1) + 1, y * width, (y + 1) * width)
    idat = rows
  } else {
    ihdr[9] = 6
    idat = filterRows(Buffer.from(data.buffer, data.byteOffset, data.byteLength), width * 4, height, 4)
  }
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', ihdr),
    ...chunks,
    chunk('IDAT', deflateSync(idat, { level: 9, memLevel: 9 })),
    chunk('IEND', Buffer.alloc(0)),
  ])
}
