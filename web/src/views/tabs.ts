// Live, profile and leaderboard tabs, and the news rows of the play screen.
import type { ViewContext } from './context'
import { leaderboardView } from './leaderboard'
import { liveView } from './live'
import { newsView } from './news'
import type { NewsController } from './news'
import { profileView } from './profile'

// Each of them alone, so that one that fails leaves the others standing.
export const liveTab = (x: ViewContext) => liveView(x.c, x.s.live, x.m, x.ingame, x.now)

export const profileTab = (x: ViewContext) => profileView(x.c, x.player, x.s.profile, x.name, x.now)

export const boardTab = ({ c, s, player, rankedOn }: ViewContext) =>
  leaderboardView(c, { board: s.board, lbFaction: s.lbFaction, profile: s.profile, player, rankedOn })

export const newsRows = (x: ViewContext) => ({ notes: newsView(x.c as unknown as NewsController, x.s.news, x.now) })

export function tabsView(x: ViewContext) {
  return { ...liveTab(x), ...profileTab(x), ...boardTab(x), ...newsRows(x) }
}
