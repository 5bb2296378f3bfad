// Live games, profile, leaderboard and news.
import { defineActions } from '../defineActions'

export const tabsActions = defineActions({})
