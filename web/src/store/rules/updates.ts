// Decisions of the main loop: when an update check runs, whether a new mod set is out,
// and which region to pick after a latency probe.
import type { BootInfo, LauncherVersion, MatchmakingStatus, Region } from '../../records'

/** Unforced update checks run at most this often while the player is neither queued nor in a lobby. */
export const CHECK_GATE_MS = 600000

const PACK_JAR = /vardenholt[-_ ]?([\w.]+)\.jar$/i

/** The version of the product's own mod in a version record's mod list. */
export function packVersion(ver: LauncherVersion | null | undefined): string | undefined {
  for (const mod of ver?.mods ?? []) {
    const hit = PACK_JAR.exec(String(mod?.file ?? ''))
    if (hit) return hit[1]
  }
  return undefined
}

export function checkDue(force: boolean, status: MatchmakingStatus, lastCheck: number | undefined, now: number): boolean {
  if (force || status.queue || status.lobby) return true
  return lastCheck === undefined || now - lastCheck >= CHECK_GATE_MS
}

function modKey(ver: LauncherVersion): string {
  return JSON.stringify((ver.mods ?? []).map((m) => [m.file, m.sha256]))
}

/**
 * The `modUpdate` value a newly fetched version record brings, or null when it brings none.
 * A new list without the product's own jar records "mods", so that it is reported once
 * instead of leaving the queue again on every check.
 */
export function modUpdateFrom(installed: LauncherVersion | null, fetched: LauncherVersion | null, current: string | null): string | null {
  if (current || !installed?.mods || !fetched?.mods) return null
  if (modKey(installed) === modKey(fetched)) return null
  const next = packVersion(fetched)
  if (next === undefined || next === packVersion(installed)) return 'mods'
  return next
}

export function needsUpdate(info: BootInfo | null, modUpdate: string | null): boolean {
  return !!info?.required || !!info?.update || !!modUpdate
}

/** Region to choose after a probe, or null to keep the current one. */
export function chooseRegion(regions: Region[], pings: Record<string, number | null>, current: string, defRegion: string): string | null {
  if (regions.length === 0 || regions.some((r) => r.code === current)) return null
  const preferred = regions.find((r) => r.code === defRegion)
  if (preferred) return preferred.code
  let best = regions[0]
  let bestPing = Infinity
  for (const r of regions) {
    const p = pings[r.code]
    const ms = typeof p === 'number' ? p : 1e9
    if (ms < bestPing) {
      best = r
      bestPing = ms
    }
  }
  return best.code
}
