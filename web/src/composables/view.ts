// The view context for the components below the root, and each screen's view derived where it
// is used.
import { computed, inject, provide } from 'vue'
import type { ComputedRef, InjectionKey } from 'vue'
import type { AppController } from '../store/controller'
import { guardedView, unloadedController, viewContext } from '../views/context'
import type { ViewContext } from '../views/context'

interface Views {
  x: ViewContext
  empty: () => ViewContext
}

export const viewsKey: InjectionKey<Views> = Symbol('views')

// What the root provides; `global.provide` in a component's test.
export function viewsOf(c: AppController): Views {
  let blank: ViewContext | undefined
  return { x: viewContext(c), empty: () => (blank ??= viewContext(unloadedController(c))) }
}

export function provideViews(c: AppController): Views {
  const v = viewsOf(c)
  provide(viewsKey, v)
  return v
}

function views(): Views {
  const v = inject(viewsKey)
  if (!v) throw new Error('no controller provided')
  return v
}

// The builder's view, rebuilt only when something it read changes.
export function useView<P>(build: (x: ViewContext) => P, from: Views = views()): ComputedRef<P> {
  const { x, empty } = from
  return computed(() => guardedView(build, x, empty))
}
