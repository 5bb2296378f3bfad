const tokens = ['gold', 'gold-bright', 'cream', 'orange', 'rust', 'maroon', 'ink', 'ink-red', 'ink-blue', 'text', 'text-2', 'text-3', 'text-4', 'text-5', 'text-6', 'text-7', 'panel-0', 'panel-1', 'panel-2', 'panel-3', 'panel-4', 'panel-5', 'panel-6', 'panel-7', 'panel-gold', 'green', 'red', 'red-soft', 'purple']
const sw = document.getElementById('swatches')
for (const t of tokens) {
  const d = document.createElement('div')
  d.className = 'sw'
  d.style.background = `var(--${t})`
  d.textContent = t
  sw.append(d)
}
const icons = ['sword', 'eye', 'castle', 'user', 'trophy', 'settings-cog', 'box', 'sun', 'image', 'check', 'close', 'lock', 'globe', 'copy', 'crown', 'logout', 'cpu', 'reload', 'monitor', 'folder', 'heart', 'map']
const ic = document.getElementById('icons')
for (const name of icons) {
  const i = document.createElement('span')
  i.className = `icon icon-${name}`
  i.title = name
  ic.append(i)
}
