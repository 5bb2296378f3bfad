// The harness itself: it serves like the shell and notices what a page does wrong.
import assert from 'node:assert/strict'
import { get } from 'node:http'
import { test } from 'node:test'
import { fileURLToPath } from 'node:url'
import { Scenario, distDir } from './support/harness.mjs'
import { startServer } from './support/server.mjs'
import { assetPaths, policyHeader, shellPolicy } from './support/shell-config.mjs'

// Sends the path as written (fetch would resolve dot segments first).
function rawGet(origin, path) {
  return new Promise((resolve, reject) => {
    get(origin + '/', { path }, (res) => { res.resume(); resolve(res) }).on('error', reject)
  })
}

const faulty = fileURLToPath(new URL('./fixtures/faulty/', import.meta.url))

test('serves the build with the shell\'s policy, MIME types and not-found answer', async () => {
  const dir = distDir()
  const server = await startServer(dir)
  try {
    const index = await fetch(server.origin + '/')
    assert.equal(index.status, 200)
    assert.equal(index.headers.get('content-type'), 'text/html; charset=utf-8')
    assert.equal(index.headers.get('content-security-policy'), policyHeader(shellPolicy(), dir))
    assert.match(index.headers.get('content-security-policy'), /^default-src 'self';.*; script-src 'self' 'sha256-/)
    const script = assetPaths(dir).find((p) => p.endsWith('.js'))
    assert.equal((await fetch(server.origin + script)).headers.get('content-type'), 'text/javascript')
    for (const bad of ['/missing.png', '/assets/%2e%2e/%2e%2e/index.html', '/assets\\..\\index.html']) {
      const r = await rawGet(server.origin, bad)
      assert.equal(r.statusCode, 404, bad)
      assert.equal(r.headers['content-type'], 'text/plain; charset=utf-8')
    }
  } finally {
    await server.close()
  }
})

test('notices policy violations, console and page errors, failed requests; drives the bridge', async () => {
  const sc = new Scenario('harness-faulty', { dist: faulty, answers: { echo: { back: true } } })
  try {
    const page = await sc.open()
    await page.waitForFunction(() => document.body.dataset.rejected)
    assert.equal(await page.textContent('#app'), '{"back":true}')
    assert.equal(await page.evaluate(() => document.body.dataset.rejected), 'unknown command `nope`')
    assert.deepEqual(sc.bridge.calls('echo').map((c) => c.args), [{ a: 1 }])
    assert.equal(await sc.bridge.emit('progress', { stage: 'mods', done: 1, total: 2 }), 1)
    assert.equal(await page.evaluate(() => document.body.dataset.progress), '{"stage":"mods","done":1,"total":2}')
    assert.equal((await sc.plays()).length, 1)
    await sc.tick(50)
    await page.waitForTimeout(100)
    assert.notEqual(await page.title(), 'inline ran')
    const kinds = new Set(sc.problems.map((p) => p.kind))
    for (const k of ['csp', 'console', 'pageerror', 'response']) assert.ok(kinds.has(k), `${k} not noticed: ${JSON.stringify(sc.problems)}`)
    assert.throws(() => sc.assertClean(), /the page was not clean/)
  } finally {
    await sc.close()
  }
})
