// Lobbies.
import type { ViewContext } from './context'

export function lobbiesView(_x: ViewContext) {
  return {}
}
