// Terms and boot screen.
import type { ViewContext } from './context'

export function bootView(_x: ViewContext) {
  return {}
}
