// Live, profile and leaderboard tabs, and the news rows of the play screen.
import { toRaw } from 'vue'
import type { ViewContext } from './context'
import { leaderboardView } from './leaderboard'
import { liveView } from './live'
import { newsView } from './news'
import { profileView, winPct } from './profile'
import { rankView } from './play'

export const liveTab = (x: ViewContext) => liveView(x.c, x.s.live, x.m, x.ingame, x.now)

export const profileTab = (x: ViewContext) => ({
  ...profileView(x.c, x.player, x.s.profile, x.name, x.now),
  ...rankView(x),
})

export const boardTab = (x: ViewContext) => {
  const { c, s, player, rankedOn } = x
  return {
    ...leaderboardView(c, { board: s.board, lbFaction: s.lbFaction, profile: s.profile, player, rankedOn }),
    profileName: x.name,
    headUrl: x.headUrl,
    profPct: winPct(player.wins ?? 0, player.losses ?? 0),
  }
}

// The rows are built when the list loads: their "2 HOURS AGO" need not follow every tick, so the
// clock is read without making the rows depend on it.
export const newsRows = (x: ViewContext) => ({ notes: newsView(x.c, x.s.news, toRaw(x.s).now) })
