// Temporary: the pack version until the update rules land.
export function packVersion(ver: { mods?: { file: string }[] | null } | null | undefined): string | undefined {
  for (const m of ver?.mods ?? []) {
    const hit = /vardenholt[-_ ]?([\w.]+)\.jar$/i.exec(m.file)
    if (hit) return hit[1]
  }
  return undefined
}
