// Reading and trimming WebP files: the browser's encoder adds an ICC profile (sRGB, which is the
// default anyway); dropping it saves bytes in every embedded copy.

export function webpChunks(buf) {
  if (buf.toString('ascii', 0, 4) !== 'RIFF' || buf.toString('ascii', 8, 12) !== 'WEBP') {
    throw new Error('not a WebP file')
  }
  const chunks = []
  for (let o = 12; o + 8 <= buf.length; ) {
    const size = buf.readUInt32LE(o + 4)
    chunks.push({ type: buf.toString('ascii', o, o + 4), body: buf.subarray(o + 8, o + 8 + size) })
    o += 8 + size + (size & 1)
  }
  return chunks
}

function riff(chunks) {
  const parts = chunks.map(({ type, body }) => {
    const head = Buffer.alloc(8)
    head.write(type, 0, 'ascii')
    head.writeUInt32LE(body.length, 4)
    return Buffer.concat([head, body, Buffer.alloc(body.length & 1)])
  })
  const data = Buffer.concat(parts)
  const head = Buffer.alloc(12)
  head.write('RIFF', 0, 'ascii')
  head.writeUInt32LE(4 + data.length, 4)
  head.write('WEBP', 8, 'ascii')
  return Buffer.concat([head, data])
}

export function stripWebp(buf) {
  const chunks = webpChunks(buf).filter((c) => !['ICCP', 'EXIF', 'XMP '].includes(c.type))
  const image = chunks.filter((c) => c.type !== 'VP8X')
  // a single VP8L image (alpha included) or a VP8 image without alpha needs no extended header
  if (image.length === 1 && ['VP8L', 'VP8 '].includes(image[0].type)) return riff(image)
  const vp8x = chunks.find((c) => c.type === 'VP8X')
  if (vp8x) {
    const body = Buffer.from(vp8x.body)
    body[0] &= ~0x2c // no ICC, EXIF or XMP
    vp8x.body = body
  }
  return riff(chunks)
}

// canvas size and kind of a (simple or extended) WebP file
export function webpInfo(buf) {
  const chunks = webpChunks(buf)
  const kinds = chunks.map((c) => c.type)
  const vp8x = chunks.find((c) => c.type === 'VP8X')
  if (vp8x) {
    return {
      width: 1 + vp8x.body.readUIntLE(4, 3),
      height: 1 + vp8x.body.readUIntLE(7, 3),
      lossless: kinds.includes('VP8L'),
      chunks: kinds,
    }
  }
  const img = chunks[0]
  if (img.type === 'VP8L') {
    const bits = img.body.readUInt32LE(1)
    return { width: (bits & 0x3fff) + 1, height: ((bits >> 14) & 0x3fff) + 1, lossless: true, chunks: kinds }
  }
  return {
    width: img.body.readUInt16LE(6) & 0x3fff,
    height: img.body.readUInt16LE(8) & 0x3fff,
    lossless: false,
    chunks: kinds,
  }
}
