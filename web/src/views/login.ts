// Sign-in cards and the sign-in-expired overlay.
import type { ViewContext } from './context'

export function loginView(_x: ViewContext) {
  return {}
}
