// Whether the page is on screen: false while the launcher's window is hidden (a game runs) or
// minimised.
import { onScopeDispose, ref } from 'vue'
import type { Ref } from 'vue'

export function usePageVisible(): Ref<boolean> {
  const visible = ref(document.visibilityState !== 'hidden')
  const update = () => {
    visible.value = document.visibilityState !== 'hidden'
  }
  document.addEventListener('visibilitychange', update)
  onScopeDispose(() => document.removeEventListener('visibilitychange', update))
  return visible
}
