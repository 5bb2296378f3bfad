// The page is embedded in the executable, so the build prints the script's and the style sheet's
// uncompressed sizes and fails when either outgrows its budget.
export const LIMITS = { js: 194600, css: 71652 }

const grouped = (n) => n.toLocaleString('en-US')

// files: [name, bytes] of the bundle's outputs; fonts.css and other public files are not in it.
export function checkSizes(files, limits = LIMITS) {
  const total = { js: 0, css: 0 }
  for (const [name, bytes] of files) {
    if (name.endsWith('.js')) total.js += bytes
    else if (name.endsWith('.css')) total.css += bytes
  }
  const lines = [
    `page JS: ${grouped(total.js)} bytes (at most ${grouped(limits.js)})`,
    `page CSS: ${grouped(total.css)} bytes (at most ${grouped(limits.css)})`,
  ]
  const over = ['js', 'css'].filter((k) => total[k] > limits[k])
  return { total, lines, over }
}

export function pageSizes(limits = LIMITS) {
  return {
    name: 'vdh-page-sizes',
    apply: 'build',
    writeBundle(_options, bundle) {
      const files = Object.values(bundle).map((out) => [
        out.fileName,
        out.type === 'chunk' ? Buffer.byteLength(out.code) : Buffer.byteLength(out.source),
      ])
      const { lines, over } = checkSizes(files, limits)
      for (const line of lines) console.log(line)
      if (over.length) this.error(`the page's ${over.map((k) => k.toUpperCase()).join(' and ')} outgrew the budget`)
    },
  }
}
