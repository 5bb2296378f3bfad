// One browser scenario: Chromium on a fresh profile, the production build served as the shell
// serves it, the bridge mock, a fake clock, a spy on sounds, and a check that the page stayed
// clean (no console error, page error, policy violation or failed request of its own).
import { mkdtemp, rm, mkdir } from 'node:fs/promises'
import { existsSync, readFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join, resolve } from 'node:path'
import { test, after } from 'node:test'
import { chromium } from 'playwright-core'
import { BridgeMock } from '../mock/bridge.mjs'
import { repoRoot } from './shell-config.mjs'
import { startServer } from './server.mjs'

export const CHROMIUM = process.env.VDH_CHROMIUM || '/usr/bin/chromium'
export const CHROMIUM_FLAGS = ['--headless', '--no-sandbox', '--disable-gpu', '--disable-dev-shm-usage', '--disable-quic',
  '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync']
export const WINDOW = { width: 1280, height: 820 }

export function distDir() {
  const candidates = [process.env.VDH_WEB_DIST, join(repoRoot, 'build/src/shell/web-dist'), join(repoRoot, 'web/dist')]
  const dir = candidates.find((d) => d && existsSync(join(d, 'index.html')))
  if (!dir) throw new Error(`no production build of the page (tried ${candidates.filter(Boolean).join(', ')}); run scripts/build`)
  return resolve(dir)
}

export function shotDir() {
  return resolve(process.env.VDH_TEST_OUT || join(repoRoot, 'build/web-e2e-shots'))
}

// Outside pictures (the avatar service) are answered with a face of the build, or a pixel.
const PIXEL = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mNkYAAAAAYAAjCB0C8AAAAASUVORK5CYII=', 'base64')
function outsidePicture(dist) {
  const face = join(dist, 'assets/villager.png')
  return existsSync(face) ? readFileSync(face) : PIXEL
}

const servers = new Map()
after(async () => { for (const s of servers.values()) await (await s).close() })
function serverFor(dir) {
  if (!servers.has(dir)) servers.set(dir, startServer(dir))
  return servers.get(dir)
}

// Records what the page does in the browser: sounds started, policy violations.
function pageProbe() {
  window.__vdhPlays = []
  const play = HTMLMediaElement.prototype.play
  Object.defineProperty(HTMLMediaElement.prototype, 'play', {
    configurable: true,
    value: function () {
      window.__vdhPlays.push({ src: this.currentSrc || this.src, at: Date.now() })
      return Promise.resolve()
    },
  })
  void play
  document.addEventListener('securitypolicyviolation', (e) => {
    window.__vdhReport({ kind: 'csp', text: `${e.violatedDirective} blocked ${e.blockedURI || 'inline'} (${e.sourceFile}:${e.lineNumber})` })
  })
}

export class Scenario {
  // answers: command -> value for the bridge mock; setup(bridge): scripting before the page
  // loads; time: the page clock's start; storage: local storage items before the first load;
  // dist: another build folder to serve; init: a function run in the page before its scripts;
  // paused: the page clock stands still from the start (it moves only by tick);
  // brokenPictures: outside pictures fail to load (their console errors are expected).
  constructor(name, { answers, setup, time, storage, dist, init, paused, brokenPictures } = {}) {
    this.dist = dist
    this.brokenPictures = brokenPictures
    this.init = init
    this.paused = paused
    this.name = name
    this.bridge = new BridgeMock(answers)
    setup?.(this.bridge)
    this.time = time ?? new Date('2026-05-04T18:00:00Z')
    this.storage = storage ?? {}
    this.problems = []
    this.responses = []
    this.shots = []
  }

  async open() {
    this.dist ??= distDir()
    const server = (this.server = await serverFor(this.dist))
    const picture = outsidePicture(this.dist)
    this.profile = await mkdtemp(join(tmpdir(), 'vdh-chromium-'))
    this.context = await chromium.launchPersistentContext(this.profile, {
      executablePath: CHROMIUM, headless: true, args: CHROMIUM_FLAGS, viewport: WINDOW, deviceScaleFactor: 1,
    })
    const page = (this.page = this.context.pages()[0] ?? (await this.context.newPage()))
    page.on('console', (m) => {
      if (m.type() !== 'error') return
      if (this.brokenPictures && !(m.location().url ?? '').startsWith(server.origin)) return
      this.problems.push({ kind: 'console', text: m.text() })
    })
    page.on('pageerror', (e) => this.problems.push({ kind: 'pageerror', text: String(e.stack || e) }))
    page.on('requestfailed', (r) => {
      if (r.url().startsWith(server.origin)) this.problems.push({ kind: 'request', text: `${r.url()}: ${r.failure()?.errorText}` })
    })
    page.on('response', (r) => {
      if (!r.url().startsWith(server.origin)) return
      const path = new URL(r.url()).pathname
      this.responses.push({ path, status: r.status() })
      if (r.status() !== 200) this.problems.push({ kind: 'response', text: `${path}: ${r.status()}` })
    })
    await this.context.route((url) => !url.href.startsWith(server.origin), (route) => {
      const req = route.request()
      if (req.resourceType() === 'image')
        return this.brokenPictures ? route.abort('failed') : route.fulfill({ status: 200, contentType: 'image/png', body: picture })
      this.problems.push({ kind: 'outside', text: `${req.method()} ${req.url()}` })
      return route.abort()
    })
    await page.exposeBinding('__vdhReport', (_s, p) => { this.problems.push(p) })
    await page.addInitScript(pageProbe)
    if (this.init) await page.addInitScript(this.init)
    await page.addInitScript((items) => {
      if (sessionStorage.getItem('vdh-e2e-seeded')) return
      sessionStorage.setItem('vdh-e2e-seeded', '1')
      for (const [k, v] of Object.entries(items)) localStorage.setItem(k, v)
    }, this.storage)
    await this.bridge.attach(page)
    await page.clock.install({ time: this.time })
    if (this.paused) await page.clock.pauseAt(this.time)
    await page.goto(server.origin + '/')
    return page
  }

  async close() {
    await this.context?.close()
    if (this.profile) await rm(this.profile, { recursive: true, force: true })
  }

  // Advances the page clock (timers due in between fire).
  tick(ms) {
    return this.page.clock.runFor(ms)
  }

  // Until the page has handled what reached it so far (answers, events) and drawn it.
  settle() {
    return this.page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))))
  }

  plays() {
    return this.page.evaluate(() => window.__vdhPlays)
  }

  // Saves a screenshot of the whole window after two frames, so that it shows the last change.
  async shot(label) {
    await this.settle()
    const dir = shotDir()
    await mkdir(dir, { recursive: true })
    const file = join(dir, `${this.name}-${label}.png`.replace(/[^\w.-]+/g, '-'))
    await this.page.screenshot({ path: file })
    this.shots.push(file)
    return file
  }

  // Every font face the page uses has loaded and every picture it shows has been drawn.
  async assetsLoaded() {
    return this.page.evaluate(async () => {
      await document.fonts.ready
      const faces = [...document.fonts].map((f) => ({ family: f.family, weight: f.weight, status: f.status }))
      const broken = [...document.images].filter((i) => !i.complete || i.naturalWidth === 0).map((i) => i.src)
      return { faces, broken }
    })
  }

  // Fails with everything that went wrong in the page.
  assertClean() {
    if (this.problems.length)
      throw new Error(`the page was not clean:\n${this.problems.map((p) => `  ${p.kind}: ${p.text}`).join('\n')}`)
  }
}

// Registers a test that opens a fresh page, runs body(sc, page) and checks that the page stayed clean.
export function scenario(name, options, body) {
  if (typeof options === 'function') [options, body] = [{}, options]
  test(name, async () => {
    const sc = new Scenario(name, options)
    try {
      const page = await sc.open()
      await body(sc, page)
      sc.assertClean()
    } finally {
      await sc.close()
    }
  })
}
