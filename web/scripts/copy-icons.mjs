// Copies the page's icons and the set's licence from the npm package pixelarticons into
// public/assets/pixelarticons/. The outputs are committed; run `npm run icons` after adding one.
import { copyFileSync, mkdirSync, rmSync } from 'node:fs'
import { dirname, join } from 'node:path'
import { fileURLToPath } from 'node:url'

export const icons = [
  'sword', 'eye', 'castle', 'user', 'trophy', 'settings-cog', 'box', 'sun', 'image', 'check', 'close',
  'lock', 'globe', 'copy', 'crown', 'logout', 'cpu', 'reload', 'monitor', 'folder', 'heart', 'map',
]

function main() {
  const web = join(dirname(fileURLToPath(import.meta.url)), '..')
  const pkg = join(web, 'node_modules', 'pixelarticons')
  const out = join(web, 'public', 'assets', 'pixelarticons')
  rmSync(out, { recursive: true, force: true })
  mkdirSync(out, { recursive: true })
  for (const name of icons) copyFileSync(join(pkg, 'svg', `${name}.svg`), join(out, `${name}.svg`))
  copyFileSync(join(pkg, 'LICENSE'), join(out, 'LICENSE'))
  console.log(`icons: ${icons.length} and LICENSE in ${out}`)
}

if (process.argv[1] === fileURLToPath(import.meta.url)) main()
