// Post-match results.
import type { ViewContext } from './context'

export function postView(_x: ViewContext) {
  return {}
}
