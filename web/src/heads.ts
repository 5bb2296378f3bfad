// A player head (an <img class="head">) that does not load, because the avatar service is down
// or knows no such player, shows the page's placeholder instead of a broken picture. Error
// events do not bubble, so one listener catches them on their way down.
import { headPlaceholder } from './records'

export function placeholdHeads(root: Pick<Document, 'addEventListener'>): void {
  root.addEventListener(
    'error',
    (e) => {
      const img = e.target as HTMLImageElement
      if (img.classList?.contains('head') && img.src !== headPlaceholder) img.src = headPlaceholder
    },
    true,
  )
}
