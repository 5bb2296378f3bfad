// Live, profile, leaderboard and news.
import type { ViewContext } from './context'

export function tabsView(_x: ViewContext) {
  return {}
}
