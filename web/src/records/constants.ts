// Tables of the service's world that the page keeps itself.
import { t } from '../locale'

export interface PlayMode {
  id: 'ranked' | 'casual'
  name: string
  sub: string
  queue: string
}

export const playModes: readonly PlayMode[] = [
  { id: 'ranked', name: t('mode.ranked'), sub: '1V1 · RATED', queue: 'ranked_1v1' },
  { id: 'casual', name: t('mode.casual'), sub: '1V1 OR 2V2', queue: 'unranked_2v2' },
]

const casual = playModes[1]!

export function playModeById(id: string | null | undefined): PlayMode {
  return playModes.find((m) => m.id === id) ?? casual
}

export function playModeByQueue(queue: string | null | undefined): PlayMode {
  return playModes.find((m) => m.queue === queue) ?? casual
}

export const RANDOM_MAP = 'random'

const placeholderSvg =
  '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 160 96">' +
  '<rect width="160" height="96" fill="#1c1b22"/>' +
  '<g stroke="#17161c" stroke-width="10">' +
  '<path d="M-40 96L56 0"/><path d="M0 96L96 0"/><path d="M40 96L136 0"/><path d="M80 96L176 0"/><path d="M120 96L216 0"/>' +
  '</g>' +
  '<text x="80" y="66" text-anchor="middle" font-family="Silkscreen, monospace" font-size="48" fill="#8a8fb3">?</text>' +
  '</svg>'

// A map without a picture.
export const mapPlaceholder = 'data:image/svg+xml,' + encodeURIComponent(placeholderSvg)
// A player head that did not load: the middle square of the same picture.
export const headPlaceholder = 'data:image/svg+xml,' + encodeURIComponent(placeholderSvg.replace('0 0 160', '32 0 96'))

// Game-window sizes, keyed by their display text.
export const resolutions: Readonly<Record<string, readonly [number, number]>> = {
  '1280 × 720': [1280, 720],
  '1600 × 900': [1600, 900],
  '1920 × 1080': [1920, 1080],
  '2560 × 1440': [2560, 1440],
}

// Pictures of the factions, also used for bots.
export const factionPictures: Readonly<Record<string, string>> = {
  villagers: '/assets/villager.png',
  monsters: '/assets/creeper.png',
  piglins: '/assets/grunt.png',
}
