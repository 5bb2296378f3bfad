// Settings screen.
import type { ViewContext } from './context'

export function settingsView(_x: ViewContext) {
  return {}
}
