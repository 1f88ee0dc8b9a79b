// The endpoint presets: named sets of addresses stored in the project's
// preferences (page key "endpoints"), keyed so that they find their findings
// again in a later scan, and the changes that apply one.
import { getPrefs, savePrefs } from './prefs'
import type { Change, EndpointFinding, EndpointPreset } from './types'

/**
 * Keys that identify findings across scans: by file and name (by line when
 * unnamed); repeats are numbered in file-then-line order, whatever the order
 * of the scan.
 */
export function endpointKeys(findings: EndpointFinding[]): Map<EndpointFinding, string> {
  const sorted = [...findings].sort((a, b) => a.file.localeCompare(b.file) || a.line - b.line)
  const counts = new Map<string, number>()
  const keys = new Map<EndpointFinding, string>()
  for (const finding of sorted) {
    const base = finding.name ? `${finding.file}#${finding.name}` : `${finding.file}:${finding.line}`
    const count = (counts.get(base) ?? 0) + 1
    counts.set(base, count)
    keys.set(finding, count === 1 ? base : `${base}#${count}`)
  }
  return keys
}

export function endpointPresets(): EndpointPreset[] {
  return getPrefs<{ presets: EndpointPreset[] }>('endpoints', { presets: [] }).presets
}

/** Stores the open project's presets; a failure is thrown on and the stored list stays. */
export function storeEndpointPresets(list: EndpointPreset[]): Promise<void> {
  return savePrefs('endpoints', { presets: list })
}

/** The list with the preset in place of the one of the same name, or at the end. */
export function withPreset(list: EndpointPreset[], preset: EndpointPreset): EndpointPreset[] {
  const index = list.findIndex((p) => p.name === preset.name)
  return index >= 0 ? list.map((p, i) => (i === index ? preset : p)) : [...list, preset]
}

/** The changes that give the current findings the preset's non-empty values. */
export function presetChanges(findings: EndpointFinding[], preset: EndpointPreset): Change[] {
  const keys = endpointKeys(findings)
  const changes: Change[] = []
  for (const finding of findings) {
    const wanted = preset.values[keys.get(finding)!]
    if (typeof wanted !== 'string' || wanted === '' || wanted === finding.value) continue
    changes.push({ file: finding.file, line: finding.line, old: finding.value, new: wanted })
  }
  return changes
}
