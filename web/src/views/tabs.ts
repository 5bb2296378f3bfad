// Live, profile and leaderboard tabs, and the news rows of the play screen.
import type { ViewContext } from './context'
import { leaderboardView } from './leaderboard'
import { liveView } from './live'
import { newsView } from './news'
import type { NewsController } from './news'
import { profileView } from './profile'

export function tabsView(x: ViewContext) {
  const { c, s } = x
  return {
    ...liveView(c, s.live, x.m, x.ingame, x.now),
    ...profileView(c, x.player, s.profile, x.name, x.now),
    ...leaderboardView(c, { board: s.board, lbFaction: s.lbFaction, profile: s.profile, player: x.player, rankedOn: x.rankedOn }),
    notes: newsView(c as unknown as NewsController, s.news, x.now),
  }
}
