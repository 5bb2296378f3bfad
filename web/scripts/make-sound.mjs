// Writes public/sounds/match-found.wav: a short rising two-tone chime, PCM 16-bit mono 44.1 kHz,
// exactly 33,075 frames (0.75 s). Deterministic, so the committed file can be checked against it.
import { mkdirSync, writeFileSync } from 'node:fs'
import { dirname, join } from 'node:path'
import { fileURLToPath } from 'node:url'

export const RATE = 44100
export const FRAMES = 33075

// Each note: a sine with a softer octave partial, a 6 ms attack and an exponential ring-out.
const notes = [
  { at: 0.0, freq: 783.99, gain: 0.42, decay: 7.5 }, // G5
  { at: 0.17, freq: 1174.66, gain: 0.46, decay: 5.5 }, // D6
]

export function chimeSamples() {
  const samples = new Int16Array(FRAMES)
  const fadeOut = Math.round(0.05 * RATE)
  for (let i = 0; i < FRAMES; i++) {
    const t = i / RATE
    let v = 0
    for (const n of notes) {
      const u = t - n.at
      if (u < 0) continue
      const attack = Math.min(1, u / 0.006)
      const env = attack * Math.exp(-n.decay * u)
      const phase = 2 * Math.PI * n.freq * u
      v += n.gain * env * (Math.sin(phase) + 0.28 * Math.sin(2 * phase) + 0.08 * Math.sin(3 * phase))
    }
    // the last 50 ms fade to silence so that the end never clicks
    const tail = FRAMES - 1 - i
    if (tail < fadeOut) v *= tail / fadeOut
    samples[i] = Math.max(-32767, Math.min(32767, Math.round(v * 32767)))
  }
  return samples
}

export function wavFile(samples, rate = RATE) {
  const data = samples.length * 2
  const buf = Buffer.alloc(44 + data)
  buf.write('RIFF', 0, 'ascii')
  buf.writeUInt32LE(36 + data, 4)
  buf.write('WAVE', 8, 'ascii')
  buf.write('fmt ', 12, 'ascii')
  buf.writeUInt32LE(16, 16) // fmt chunk size
  buf.writeUInt16LE(1, 20) // PCM
  buf.writeUInt16LE(1, 22) // mono
  buf.writeUInt32LE(rate, 24)
  buf.writeUInt32LE(rate * 2, 28) // bytes per second
  buf.writeUInt16LE(2, 32) // bytes per frame
  buf.writeUInt16LE(16, 34) // bits per sample
  buf.write('data', 36, 'ascii')
  buf.writeUInt32LE(data, 40)
  for (let i = 0; i < samples.length; i++) buf.writeInt16LE(samples[i], 44 + 2 * i)
  return buf
}

export const soundPath = join(dirname(fileURLToPath(import.meta.url)), '..', 'public', 'sounds', 'match-found.wav')

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  mkdirSync(dirname(soundPath), { recursive: true })
  writeFileSync(soundPath, wavFile(chimeSamples()))
  console.log(`sound: ${soundPath}`)
}
