// What the native shell sends with every page file, read from its sources so that the browser
// suite can never drift from it: the content-security policy and the MIME table.
import { createHash } from 'node:crypto'
import { readFileSync, readdirSync, statSync } from 'node:fs'
import { join, relative, sep } from 'node:path'
import { fileURLToPath } from 'node:url'

export const repoRoot = fileURLToPath(new URL('../../../', import.meta.url))

function cppStringConstant(source, name) {
  const m = source.match(new RegExp(`${name}\\s*=\\s*((?:"(?:[^"\\\\]|\\\\.)*"\\s*)+);`))
  if (!m) throw new Error(`${name} not found in the shell's sources`)
  return [...m[1].matchAll(/"((?:[^"\\]|\\.)*)"/g)].map((s) => s[1].replace(/\\(.)/g, '$1')).join('')
}

// The production policy (not the development server's).
export function shellPolicy(root = repoRoot) {
  const source = readFileSync(join(root, 'src/shell/app_config.hpp'), 'utf8')
  return cppStringConstant(source, 'kContentSecurityPolicy')
}

// Extension (".js") to MIME type, in the shell's order.
export function shellMimeTypes(root = repoRoot) {
  const source = readFileSync(join(root, 'src/shell/assets.cpp'), 'utf8')
  const table = source.match(/kTypes\{\{([\s\S]*?)\}\};/)
  if (!table) throw new Error('the MIME table was not found in the shell\'s sources')
  const types = new Map()
  for (const [, ext, type] of table[1].matchAll(/\{"([^"]+)",\s*"([^"]+)"\}/g)) types.set(ext, type)
  if (types.size === 0) throw new Error('the MIME table is empty')
  return types
}

export function mimeFor(types, path) {
  const name = path.slice(path.lastIndexOf('/') + 1)
  const dot = name.lastIndexOf('.')
  if (dot < 0) return 'text/plain; charset=utf-8'
  return types.get(name.slice(dot).toLowerCase()) ?? 'application/octet-stream'
}

function filesUnder(dir) {
  const out = []
  for (const name of readdirSync(dir).sort()) {
    const full = join(dir, name)
    if (statSync(full).isDirectory()) out.push(...filesUnder(full))
    else out.push(full)
  }
  return out
}

// As the asset embedder builds it: the policy plus a script source naming the digest of every
// script file of the build.
export function policyHeader(policy, distDir) {
  const digests = filesUnder(distDir)
    .filter((f) => f.endsWith('.js'))
    .map((f) => `'sha256-${createHash('sha256').update(readFileSync(f)).digest('base64')}'`)
  return digests.length ? `${policy}; script-src 'self' ${digests.join(' ')}` : policy
}

export function assetPaths(distDir) {
  return filesUnder(distDir).map((f) => '/' + relative(distDir, f).split(sep).join('/'))
}
