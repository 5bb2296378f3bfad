// Preferences: JSON values in local storage under "vdh." + name. Neither a read nor a
// write ever throws; the session keeps working on the defaults.

function storage(): Storage | null {
  try {
    return window.localStorage ?? null
  } catch {
    return null
  }
}

// The stored value, or the default when it is absent, unreadable or not JSON. No type check.
export function readPref<T>(name: string, fallback: T): T {
  try {
    const raw = storage()?.getItem('vdh.' + name)
    if (raw === null || raw === undefined) return fallback
    return JSON.parse(raw) as T
  } catch {
    return fallback
  }
}

export function writePref(name: string, value: unknown): void {
  try {
    const text = JSON.stringify(value)
    if (text === undefined) storage()?.removeItem('vdh.' + name)
    else storage()?.setItem('vdh.' + name, text)
  } catch {
    // a full or refused storage keeps only the session's value
  }
}
