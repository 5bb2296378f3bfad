// The view model: one flat record of ready-to-render values and handlers, rebuilt from the
// controller's state and the clock. Each key comes from exactly one builder.
import type { AppController } from '../store/controller'
import { viewContext } from './context'
import { routingView } from './routing'
import { bootView } from './boot'
import { loginView } from './login'
import { sidebarView } from './sidebar'
import { playView } from './play'
import { offerView } from './offer'
import { startingView } from './starting'
import { postView } from './post'
import { tabsView } from './tabs'
import { settingsView } from './settings'
import { lobbiesView } from './lobbies'
import type { ViewContext } from './context'

// Boot, sign-in and the sidebar.
export function shellView(x: ViewContext) {
  return { ...bootView(x), ...loginView(x), ...sidebarView(x) }
}

export function buildViewModel(c: AppController, now: number = c.s.now) {
  const x = viewContext(c, now)
  return {
    ...routingView(x),
    ...shellView(x),
    ...playView(x),
    ...offerView(x),
    ...startingView(x),
    ...postView(x),
    ...tabsView(x),
    ...settingsView(x),
    ...lobbiesView(x),
  }
}

export type ViewModel = ReturnType<typeof buildViewModel>
