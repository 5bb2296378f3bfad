// Vitest reporter: after the usual output, one last line "N passed, N failed" for ctest's log.
export default class Summary {
  onTestRunEnd(testModules, unhandledErrors) {
    let passed = 0
    let failed = 0
    for (const m of testModules) {
      if (m.state() === 'failed' && [...m.children.allTests()].length === 0) failed++
      for (const t of m.children.allTests()) {
        const state = t.result().state
        if (state === 'passed') passed++
        else if (state === 'failed') failed++
      }
    }
    failed += unhandledErrors.length
    // after the default reporter's own summary
    process.once('exit', () => process.stdout.write(`${passed} passed, ${failed} failed\n`))
  }
}
