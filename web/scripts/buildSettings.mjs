// The page's outside addresses are build settings of cmake/settings.cmake. The CMake build hands
// them to Vite as VITE_ variables; a Vite run of its own (Vitest, the development server) takes
// the file's defaults, so the two never disagree.

export const PAGE_SETTINGS = ['SERVICE_BASE', 'AVATAR_SERVICE', 'TERMS_PAGE', 'DISCORD_INVITE', 'LAUNCHER_PAGE',
  'SUPPORT_PAGE', 'WEBSITE_DEFAULT', 'CONTACT_ADDRESS']

// The defaults of `set(VDH_NAME "value" CACHE ...)` lines by NAME; ${VDH_OTHER} in a value is
// the value of an earlier setting.
export function cmakeDefaults(text) {
  const values = {}
  for (const m of text.matchAll(/^\s*set\(\s*VDH_([A-Z0-9_]+)\s+"([^"]*)"\s+CACHE\b/gm)) {
    values[m[1]] = m[2].replace(/\$\{VDH_([A-Z0-9_]+)\}/g, (_, name) => values[name] ?? '')
  }
  return values
}

// The VITE_ variables of the page: those already in `env` win over the file's defaults.
export function pageEnv(cmakeText, env) {
  const defaults = cmakeDefaults(cmakeText)
  const out = {}
  for (const name of PAGE_SETTINGS) {
    const given = env[`VITE_${name}`]
    out[`VITE_${name}`] = given !== undefined && given !== '' ? given : (defaults[name] ?? '')
  }
  return out
}
