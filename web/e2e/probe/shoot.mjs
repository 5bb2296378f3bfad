// Development aid: serves the style probe with Vite's dev server and saves a screenshot of it.
//   node e2e/probe/shoot.mjs [out.png]
import { chromium } from 'playwright-core'
import { createServer } from 'vite'
import { tmpdir } from 'node:os'
import { dirname, join } from 'node:path'
import { fileURLToPath } from 'node:url'

const web = join(dirname(fileURLToPath(import.meta.url)), '..', '..')
const out = process.argv[2] ?? join(tmpdir(), 'style-probe.png')
const server = await createServer({ root: web, configFile: false, logLevel: 'warn', server: { port: 41000 + (process.pid % 2000), host: '127.0.0.1' } })
await server.listen()
const { port } = server.httpServer.address()
const browser = await chromium.launch({
  executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
  args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-dev-shm-usage'],
})
try {
  const page = await browser.newPage({ viewport: { width: 1280, height: 820 } })
  const problems = []
  page.on('console', (m) => m.type() === 'error' && !m.location().url.endsWith('/favicon.ico') && problems.push(`${m.text()} (${m.location().url})`))
  page.on('requestfinished', async (q) => { const r = await q.response(); if (r && r.status() >= 400) problems.push(`${r.status()} ${q.url()}`) })
  page.on('requestfailed', (q) => problems.push(`failed ${q.url()}`))
  await page.goto(`http://127.0.0.1:${port}/e2e/probe/index.html`)
  await page.evaluate(() => document.fonts.ready)
  await page.waitForTimeout(400)
  const fonts = await page.evaluate(() => [...document.fonts].filter((f) => f.status === 'loaded').map((f) => `${f.family} ${f.weight} ${f.unicodeRange.slice(0, 12)}`))
  console.log('loaded faces:', fonts.join(' | '))
  await page.screenshot({ path: out, fullPage: true })
  console.log(problems.length ? `problems:\n${problems.join('\n')}` : 'no console errors, no failed requests')
  console.log(`screenshot: ${out}`)
} finally {
  await browser.close()
  await server.close()
}
