// Outside addresses of the page. Each is a build setting of cmake/settings.cmake, which the
// build hands to Vite as a VITE_ variable. The shell hands the page the service and avatar
// addresses its back end really uses (a development build may point them elsewhere at run
// time), and those win. The page never navigates to them itself; links go to `open`.

const env = import.meta.env

function withoutTrailingSlash(address: string): string {
  return address.replace(/\/+$/, '')
}

function text(value: unknown): string {
  return typeof value === 'string' ? value.trim() : ''
}

export interface HandedSettings {
  serviceBase: string
  avatarService: string
}

// The shell's values where it gave usable ones, else the build's.
export function handedSettings(handed: unknown, built: HandedSettings): HandedSettings {
  const given = typeof handed === 'object' && handed !== null ? (handed as Record<string, unknown>) : {}
  const pick = (key: keyof HandedSettings) => withoutTrailingSlash(text(given[key]) || text(built[key]))
  return { serviceBase: pick('serviceBase'), avatarService: pick('avatarService') }
}

const handed = handedSettings(typeof window === 'undefined' ? undefined : window.__VDH__?.settings, {
  serviceBase: text(env.VITE_SERVICE_BASE),
  avatarService: text(env.VITE_AVATAR_SERVICE),
})

// Base address of the maker's service; the back end's setting of the same name.
export const SERVICE_BASE = handed.serviceBase
export const TERMS_PAGE = text(env.VITE_TERMS_PAGE)
export const DISCORD_INVITE = text(env.VITE_DISCORD_INVITE)
export const LAUNCHER_PAGE = text(env.VITE_LAUNCHER_PAGE)
export const SUPPORT_PAGE = text(env.VITE_SUPPORT_PAGE)
export const WEBSITE_DEFAULT = text(env.VITE_WEBSITE_DEFAULT)
export const CONTACT_ADDRESS = text(env.VITE_CONTACT_ADDRESS)
// Player heads: AVATAR_SERVICE + "/avatar/" + name + "/" + size.
export const AVATAR_SERVICE = handed.avatarService

// The service's host name, as the boot screen names it: no scheme, port or path.
export function serviceHost(base: string = SERVICE_BASE): string {
  try {
    return new URL(base).hostname
  } catch {
    return (base.replace(/^[a-z][a-z0-9+.-]*:\/\//i, '').split(/[/?#]/)[0] ?? '').replace(/:\d*$/, '')
  }
}
