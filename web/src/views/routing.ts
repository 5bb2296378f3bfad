// Which screen, tab content and overlays show. These flags come only from here.
import type { ViewContext } from './context'

export function routingView(x: ViewContext) {
  const { s, showApp, ingame } = x
  const onPlay = s.tab === 'play'
  const offer = x.status.offer ?? null
  return {
    isBoot: s.screen === 'boot',
    isTerms: s.screen === 'terms',
    isLogin: s.screen === 'login',
    isApp: showApp,
    showHome: onPlay && !ingame && !s.post,
    showIngame: onPlay && ingame,
    showPost: onPlay && !!s.post && !ingame,
    showLive: s.tab === 'live',
    showProfile: s.tab === 'profile',
    showBoard: s.tab === 'leaderboard',
    showLobbies: s.tab === 'lobbies' && !s.lobby,
    showRoom: s.tab === 'lobbies' && !!s.lobby,
    showSettings: s.tab === 'settings',
    hasToast: s.toast !== null && s.toast !== '',
    toast: s.toast ?? '',
    showFound: showApp && !!offer && offer.phase !== 'vote',
    showVote: showApp && offer?.phase === 'vote',
    showStarting: showApp && x.starting,
    showCrash: showApp && !!s.crash && !!x.m,
    showExpired: showApp && s.expired,
  }
}
