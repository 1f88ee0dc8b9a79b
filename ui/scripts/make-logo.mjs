// Draws the brand logo (500 x 500 RGBA PNG): a rounded blue square with a white
// "K" mark. Run with `node scripts/make-logo.mjs`; the result is committed as
// src/assets/logo.png.
import { writeFileSync } from 'node:fs'
import { deflateSync } from 'node:zlib'

const SIZE = 500

function roundedRectDistance(x, y, inset, radius) {
  const half = SIZE / 2 - inset
  const qx = Math.abs(x - SIZE / 2) - (half - radius)
  const qy = Math.abs(y - SIZE / 2) - (half - radius)
  const outside = Math.hypot(Math.max(qx, 0), Math.max(qy, 0))
  return outside + Math.min(Math.max(qx, qy), 0) - radius
}

function segmentDistance(x, y, [ax, ay], [bx, by]) {
  const dx = bx - ax
  const dy = by - ay
  const t = Math.max(0, Math.min(1, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
  return Math.hypot(x - (ax + t * dx), y - (ay + t * dy))
}

// Coverage of a shape from its signed distance, with one pixel of smoothing.
const coverage = (distance) => Math.max(0, Math.min(1, 0.5 - distance))

const strokes = [
  [[178, 128], [178, 372], 27],
  [[200, 262], [330, 132], 25],
  [[248, 226], [336, 368], 25],
]
const top = [59, 130, 246]
const bottom = [29, 78, 216]

const pixels = Buffer.alloc(SIZE * (SIZE * 4 + 1))
for (let y = 0; y < SIZE; y++) {
  const row = y * (SIZE * 4 + 1)
  pixels[row] = 0 // no filter
  for (let x = 0; x < SIZE; x++) {
    const square = coverage(roundedRectDistance(x + 0.5, y + 0.5, 12, 112))
    const mark = Math.max(...strokes.map(([a, b, w]) => coverage(segmentDistance(x + 0.5, y + 0.5, a, b) - w)))
    const t = (x + y) / (2 * SIZE)
    const base = top.map((c, i) => c + (bottom[i] - c) * t)
    const colour = base.map((c) => Math.round(c + (255 - c) * mark))
    const at = row + 1 + x * 4
    colour.forEach((c, i) => (pixels[at + i] = c))
    pixels[at + 3] = Math.round(255 * square)
  }
}

function crc32(bytes) {
  let crc = ~0
  for (const byte of bytes) {
    crc ^= byte
    for (let k = 0; k < 8; k++) crc = (crc >>> 1) ^ (0xedb88320 & -(crc & 1))
  }
  return ~crc >>> 0
}

function chunk(type, data) {
  const body = Buffer.concat([Buffer.from(type, 'ascii'), data])
  const length = Buffer.alloc(4)
  length.writeUInt32BE(data.length)
  const crc = Buffer.alloc(4)
  crc.writeUInt32BE(crc32(body))
  return Buffer.concat([length, body, crc])
}

const header = Buffer.alloc(13)
header.writeUInt32BE(SIZE, 0)
header.writeUInt32BE(SIZE, 4)
header[8] = 8 // bit depth
header[9] = 6 // RGBA
const png = Buffer.concat([
  Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
  chunk('IHDR', header),
  chunk('IDAT', deflateSync(pixels, { level: 9 })),
  chunk('IEND', Buffer.alloc(0)),
])
writeFileSync(new URL('../src/assets/logo.png', import.meta.url), png)
