// Outside addresses of the page. Each is a build setting: a VITE_ variable given to the
// build replaces the default. The page never navigates to them itself; links go to `open`.

const env = import.meta.env

function setting(value: string | undefined, fallback: string): string {
  const v = (value ?? '').trim()
  return v === '' ? fallback : v
}

function withoutTrailingSlash(address: string): string {
  return address.replace(/\/+$/, '')
}

// Base address of the maker's service; the back end's build setting of the same name.
export const SERVICE_BASE = withoutTrailingSlash(setting(env.VITE_SERVICE_BASE, 'https://vardenholt.net'))
export const TERMS_PAGE = setting(env.VITE_TERMS_PAGE, 'https://vardenholt.net/terms')
export const DISCORD_INVITE = setting(env.VITE_DISCORD_INVITE, 'https://discord.gg/vardenholt')
export const LAUNCHER_PAGE = setting(env.VITE_LAUNCHER_PAGE, 'https://vardenholt.net/launcher')
export const SUPPORT_PAGE = setting(env.VITE_SUPPORT_PAGE, 'https://vardenholt.net/support')
export const WEBSITE_DEFAULT = setting(env.VITE_WEBSITE_DEFAULT, 'https://vardenholt.net')
export const CONTACT_ADDRESS = setting(env.VITE_CONTACT_ADDRESS, 'contact@vardenholt.net')
// Player heads: AVATAR_SERVICE + "/avatar/" + name + "/" + size.
export const AVATAR_SERVICE = withoutTrailingSlash(setting(env.VITE_AVATAR_SERVICE, 'https://mc-heads.net'))

// Host name of the service, as the boot screen names it.
export function serviceHost(base: string = SERVICE_BASE): string {
  try {
    return new URL(base).host
  } catch {
    return base.replace(/^[a-z]+:\/\//i, '').split('/')[0] ?? ''
  }
}
