// Runs the browser scenarios (every *.spec.mjs here, or those named) one file at a time.
// Environment: VDH_WEB_DIST (the build to serve), VDH_TEST_OUT (screenshots), VDH_CHROMIUM.
import { spawnSync } from 'node:child_process'
import { readdirSync } from 'node:fs'
import { fileURLToPath } from 'node:url'
import { join } from 'node:path'

const here = fileURLToPath(new URL('.', import.meta.url))
const named = process.argv.slice(2)
const files = (named.length ? named : readdirSync(here).filter((f) => f.endsWith('.spec.mjs')).sort())
  .map((f) => (f.includes('/') ? f : join(here, f)))
const r = spawnSync(process.execPath,
  ['--test', '--test-concurrency=1', `--test-reporter=${join(here, 'support/reporter.mjs')}`, ...files],
  { stdio: 'inherit' })
process.exit(r.status ?? 1)
