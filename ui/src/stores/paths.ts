// File paths as the interface shows them: names, joins, shortened ends.
export function baseName(path: string): string {
  const parts = path.split(/[\\/]/).filter((part) => part !== '')
  return parts.length ? parts[parts.length - 1] : path
}

export function joinPath(...parts: string[]): string {
  if (parts.length === 0) return ''
  const separator = parts[0].includes('\\') ? '\\' : '/'
  const [first, ...rest] = parts
  return [first.replace(/[\\/]+$/, ''), ...rest.map((part) => part.replace(/^[\\/]+|[\\/]+$/g, ''))].join(separator)
}

/**
 * A path cut for display into the part that may be shortened (with an
 * ellipsis) and the last `kept` names, which always stay readable.
 */
export function pathEnds(path: string, kept = 2): { head: string; tail: string } {
  const cuts = [...path.matchAll(/[\\/](?=[^\\/])/g)].map((match) => match.index)
  if (cuts.length < kept) return { head: '', tail: path }
  const at = cuts[cuts.length - kept] + 1
  const head = path.slice(0, at)
  // A head of only the root ("/", "C:\\") stays with the names it roots.
  if (/^([A-Za-z]:)?[\\/]+$/.test(head)) return { head: '', tail: path }
  return { head, tail: path.slice(at) }
}

/**
 * A short name for each path: its last folder, with as many parent folders in
 * front as it takes to tell it from the other paths of the list.
 */
export function distinctNames(paths: string[]): string[] {
  const parts = paths.map((path) => path.split(/[\\/]/).filter((part) => part !== ''))
  const depth = parts.map(() => 1)
  const nameOf = (i: number) => parts[i].slice(-depth[i]).join('/') || paths[i]
  for (let changed = true; changed; ) {
    changed = false
    const names = paths.map((_, i) => nameOf(i))
    for (let i = 0; i < paths.length; i++) {
      const clash = names.some((name, j) => j !== i && name === names[i] && paths[j] !== paths[i])
      if (clash && depth[i] < parts[i].length) {
        depth[i]++
        changed = true
      }
    }
  }
  return paths.map((_, i) => nameOf(i))
}
