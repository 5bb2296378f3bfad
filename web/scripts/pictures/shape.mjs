// Cell shapes for pixel art: a shape is a function (x, y) -> boolean on a small grid; `depth` gives
// each cell's distance in cells from the shape's edge (0 = the outermost ring), which the pictures
// use for outlines, rims and fills.
export function depthMap(width, height, inside, max = 8) {
  const depth = Array.from({ length: height }, () => new Array(width).fill(-1))
  for (let y = 0; y < height; y++) for (let x = 0; x < width; x++) if (inside(x, y)) depth[y][x] = max
  const at = (x, y) => (x < 0 || y < 0 || x >= width || y >= height ? -1 : depth[y][x])
  for (let d = 0; d < max; d++) {
    const ring = []
    for (let y = 0; y < height; y++) {
      for (let x = 0; x < width; x++) {
        if (depth[y][x] !== max) continue
        const n = [at(x - 1, y), at(x + 1, y), at(x, y - 1), at(x, y + 1)]
        if (n.some((v) => v !== max)) ring.push([x, y])
      }
    }
    for (const [x, y] of ring) depth[y][x] = d
  }
  return depth
}

// cells that touch (8 ways) a set cell but are not set themselves
export function outlineOf(cells, width, height) {
  const out = []
  const has = (x, y) => x >= 0 && y >= 0 && x < width && y < height && cells[y][x]
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      if (has(x, y)) continue
      let near = false
      for (let dy = -1; dy <= 1 && !near; dy++) for (let dx = -1; dx <= 1; dx++) if (has(x + dx, y + dy)) near = true
      if (near) out.push([x, y])
    }
  }
  return out
}
