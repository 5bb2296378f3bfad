// Sign-in cards and the sign-in-expired overlay.
import { t } from '../locale'
import type { ViewContext } from './context'

export function loginView(x: ViewContext) {
  const { c, s } = x
  return {
    loginIdle: s.login === 'idle',
    loginWaiting: s.login === 'waiting',
    loginError: s.loginError,
    onSignIn: () => void c.signIn(),
    onLoginCancel: () => void c.cancelSignIn(),
    onContinue: () => void c.enterApp(),
    playerName: x.name,
    headUrl: x.headUrl,
    expiredBody: t('expired.body', { name: x.name }),
    onReauth: () => c.reauth(),
  }
}
