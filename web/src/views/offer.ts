// Match found, vote and crash dialogs.
import type { ViewContext } from './context'

export function offerView(_x: ViewContext) {
  return {}
}
