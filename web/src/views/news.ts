// The patch-notes rows of the play screen's news panel.
import { cleanNotes, timeAgo } from './helpers'
import { lookupText } from '../locale'
import type { NewsItem } from '../records'

export interface NewsController {
  openLink(target: string): unknown
}

export interface NewsLine {
  text: string
  color: string
  weight: number
}

export interface NewsRow {
  key: string
  version: string
  when: string
  lines: NewsLine[]
  readMore: string
  versionColor: string
  bg: string
  onClick: () => void
}

const PICTOGRAPH = /\p{Extended_Pictographic}/u
const PICTOGRAPHS = /[\p{Extended_Pictographic}\uFE0F]/gu

export function newsLine(line: string): NewsLine {
  if (PICTOGRAPH.test(line) && !line.startsWith('•')) {
    return { text: line.replace(PICTOGRAPHS, '').trim(), color: '#e7e9f5', weight: 600 }
  }
  return { text: line, color: '#b7bcd6', weight: 400 }
}

export function newsView(c: NewsController, news: NewsItem[], now: number): NewsRow[] {
  return news.map((item, i): NewsRow => {
    const lines = cleanNotes(item.changelog).split('\n').filter((l) => l !== '')
    const limit = i === 0 ? 4 : 2
    return {
      key: `${i}:${item.version}`,
      version: (item.version ?? '').toUpperCase(),
      when: item.date ? timeAgo(item.date, now) : '',
      lines: lines.slice(0, limit).map(newsLine),
      readMore: lines.length > limit ? lookupText('home.readMore') : '',
      versionColor: i === 0 ? '#fef481' : '#e7e9f5',
      bg: i === 0 ? 'rgba(241,154,15,.06)' : 'transparent',
      onClick: () => {
        Promise.resolve(c.openLink(item.url)).catch(() => {})
      },
    }
  })
}
