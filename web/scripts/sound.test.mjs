// @vitest-environment node
import { readFileSync } from 'node:fs'
import { describe, expect, it } from 'vitest'
import { FRAMES, chimeSamples, soundPath, wavFile } from './make-sound.mjs'

const wav = readFileSync(soundPath)

describe('match-found.wav', () => {
  it.each([
    ['RIFF tag', (b) => b.toString('ascii', 0, 4), 'RIFF'],
    ['RIFF size', (b) => b.readUInt32LE(4), wav.length - 8],
    ['WAVE tag', (b) => b.toString('ascii', 8, 12), 'WAVE'],
    ['fmt tag', (b) => b.toString('ascii', 12, 16), 'fmt '],
    ['fmt size', (b) => b.readUInt32LE(16), 16],
    ['format PCM', (b) => b.readUInt16LE(20), 1],
    ['channels', (b) => b.readUInt16LE(22), 1],
    ['sample rate', (b) => b.readUInt32LE(24), 44100],
    ['byte rate', (b) => b.readUInt32LE(28), 88200],
    ['block align', (b) => b.readUInt16LE(32), 2],
    ['bits per sample', (b) => b.readUInt16LE(34), 16],
    ['data tag', (b) => b.toString('ascii', 36, 40), 'data'],
    ['data size', (b) => b.readUInt32LE(40), 33075 * 2],
  ])('header: %s', (_, read, want) => {
    expect(read(wav)).toBe(want)
  })

  it('holds exactly 33,075 frames and nothing after them', () => {
    expect(FRAMES).toBe(33075)
    expect(wav.length).toBe(44 + 33075 * 2)
  })

  it('is what the generator writes', () => {
    expect(wavFile(chimeSamples()).equals(wav)).toBe(true)
  })

  it('is audible, unclipped, and starts and ends in silence', () => {
    const s = chimeSamples()
    const peak = s.reduce((m, v) => Math.max(m, Math.abs(v)), 0)
    expect(peak).toBeGreaterThan(8000)
    expect(peak).toBeLessThan(32767)
    expect(s[0]).toBe(0)
    expect(s[s.length - 1]).toBe(0)
  })
})
