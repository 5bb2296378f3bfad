// Match start overlay and in-game panel.
import type { ViewContext } from './context'

export function startingView(_x: ViewContext) {
  return {}
}
