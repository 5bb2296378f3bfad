// Application frame and sidebar.
import type { ViewContext } from './context'

export function sidebarView(_x: ViewContext) {
  return {}
}
