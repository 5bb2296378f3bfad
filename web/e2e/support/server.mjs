// A static server of a production build that answers like the shell's app:// scheme: the
// same policy header, MIME types and "not found" answer.
import { createServer } from 'node:http'
import { readFile } from 'node:fs/promises'
import { join, normalize } from 'node:path'
import { mimeFor, policyHeader, shellMimeTypes, shellPolicy } from './shell-config.mjs'

export async function startServer(distDir, { policy = shellPolicy() } = {}) {
  const header = policyHeader(policy, distDir)
  const types = shellMimeTypes()
  const served = []
  const server = createServer(async (req, res) => {
    let path
    try {
      path = decodeURIComponent(req.url.split(/[?#]/)[0])
    } catch {
      path = null
    }
    if (path === '/') path = '/index.html'
    let body = null
    if (path && req.method === 'GET' && !path.includes('\0') && !path.includes('\\') && path.startsWith('/') && !path.split('/').includes('..')) {
      try {
        body = await readFile(join(distDir, normalize(path)))
      } catch {
        body = null
      }
    }
    served.push({ path, status: body ? 200 : 404 })
    const type = body ? mimeFor(types, path) : 'text/plain; charset=utf-8'
    res.writeHead(body ? 200 : 404, {
      'Content-Type': type,
      'Content-Security-Policy': header,
      'Cache-Control': 'no-store',
    })
    res.end(body ?? 'not found')
  })
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve))
  const { port } = server.address()
  return {
    origin: `http://127.0.0.1:${port}`,
    policy: header,
    served,
    close: () => new Promise((resolve) => server.close(resolve)),
  }
}
