// Play screen, queue and the top banner.
import type { ViewContext } from './context'

export function playView(_x: ViewContext) {
  return {}
}
