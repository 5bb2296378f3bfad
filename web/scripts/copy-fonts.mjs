// Copies the page's font files (woff2 only, just the subsets and weights the page uses) from the
// npm font packages into public/fonts/ and writes our own fonts.css for them.
// The outputs are committed; run `npm run fonts` after changing a font package's version.
import { copyFileSync, mkdirSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs'
import { dirname, join } from 'node:path'
import { fileURLToPath } from 'node:url'

const web = join(dirname(fileURLToPath(import.meta.url)), '..')
const modules = join(web, 'node_modules')
const out = join(web, 'public', 'fonts')

// One variable file per subset serves Archivo's three weights.
export const faces = [
  { family: 'Archivo', pkg: '@fontsource-variable/archivo', weights: [400, 500, 600], stretch: '100%',
    subsets: ['vietnamese', 'latin-ext', 'latin'], file: (s) => `archivo-${s}-wght-normal.woff2` },
  { family: 'Pixelify Sans', pkg: '@fontsource/pixelify-sans', weights: [700],
    subsets: ['cyrillic', 'latin-ext', 'latin'], file: (s) => `pixelify-sans-${s}-700-normal.woff2` },
  { family: 'Silkscreen', pkg: '@fontsource/silkscreen', weights: [400],
    subsets: ['latin-ext', 'latin'], file: (s) => `silkscreen-${s}-400-normal.woff2` },
  { family: 'Silkscreen', pkg: '@fontsource/silkscreen', weights: [700],
    subsets: ['latin-ext', 'latin'], file: (s) => `silkscreen-${s}-700-normal.woff2` },
]

export function fontFaceRules(unicodeOf) {
  const rules = []
  for (const face of faces) {
    for (const weight of face.weights) {
      for (const subset of face.subsets) {
        const lines = [
          `/* ${face.family} ${weight} ${subset} */`,
          '@font-face {',
          `  font-family: "${face.family}";`,
          '  font-style: normal;',
          `  font-weight: ${weight};`,
          ...(face.stretch ? [`  font-stretch: ${face.stretch};`] : []),
          '  font-display: swap;',
          `  src: url("/fonts/${face.file(subset)}") format("woff2");`,
          `  unicode-range: ${unicodeOf(face.pkg, subset).replaceAll(',', ', ')};`,
          '}',
        ]
        rules.push(lines.join('\n'))
      }
    }
  }
  return rules.join('\n\n') + '\n'
}

function main() {
  const ranges = new Map()
  const unicodeOf = (pkg, subset) => {
    if (!ranges.has(pkg)) ranges.set(pkg, JSON.parse(readFileSync(join(modules, pkg, 'unicode.json'), 'utf8')))
    const range = ranges.get(pkg)[subset]
    if (!range) throw new Error(`${pkg} has no subset ${subset}`)
    return range
  }
  rmSync(out, { recursive: true, force: true })
  mkdirSync(out, { recursive: true })
  for (const face of faces) {
    for (const subset of face.subsets) {
      copyFileSync(join(modules, face.pkg, 'files', face.file(subset)), join(out, face.file(subset)))
    }
  }
  writeFileSync(join(out, 'fonts.css'), fontFaceRules(unicodeOf))
  console.log(`fonts: ${readdirSync(out).length - 1} files and fonts.css in ${out}`)
}

if (process.argv[1] === fileURLToPath(import.meta.url)) main()
