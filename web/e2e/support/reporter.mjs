// node --test reporter: one line per scenario, the failures in full, and a last line
// "N passed, N failed" for ctest's log and for people.
export default async function* reporter(source) {
  let passed = 0
  let failed = 0
  for await (const { type, data } of source) {
    if (type === 'test:stdout' || type === 'test:stderr') yield data.message
    if ((type !== 'test:pass' && type !== 'test:fail') || data.details?.type === 'suite') continue
    if (data.nesting > 0 && !data.name) continue
    const ms = Math.round(data.details?.duration_ms ?? 0)
    if (type === 'test:pass') {
      if (data.skip) { yield `- ${data.name} (skipped)\n`; continue }
      passed++
      yield `ok   ${data.name} (${ms} ms)\n`
    } else {
      failed++
      const err = data.details?.error
      const cause = err?.cause ?? err
      yield `FAIL ${data.name} (${ms} ms)\n${String(cause?.stack ?? cause?.message ?? cause).replace(/^/gm, '     ')}\n`
    }
  }
  yield `${passed} passed, ${failed} failed\n`
}
