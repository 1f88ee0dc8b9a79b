import { appStore } from './app'
import { commandApi } from './commands'
import type { Change, EndpointFinding, EndpointPreset } from './types'

// Per-project page preferences live inside the settings under the project's
// path; the back end stores them without looking inside.

type PrefsObject = Record<string, unknown>

function isObject(value: unknown): value is PrefsObject {
  return typeof value === 'object' && value !== null && !Array.isArray(value)
}

function storedProjectPrefs(path: string): PrefsObject {
  const stored = appStore.settings.projectPrefs[path]
  return isObject(stored) ? stored : {}
}

/** The page's stored preferences of the open project over `defaults`, one level deep. */
export function getPrefs<T extends object>(page: string, defaults: T): T {
  const project = appStore.project
  if (!project) return { ...defaults }
  const entry = storedProjectPrefs(project.path)[page]
  return isObject(entry) ? ({ ...defaults, ...entry } as T) : { ...defaults }
}

/**
 * Replaces the page's entry in memory at once, then stores the project's whole
 * object. When storing fails the entry in memory goes back to what it was and
 * the failure is thrown on.
 */
export async function savePrefs(page: string, value: unknown) {
  const project = appStore.project
  if (!project) return
  const prefs = appStore.settings.projectPrefs
  const before = prefs[project.path]
  const had = project.path in prefs
  const next = { ...storedProjectPrefs(project.path), [page]: value }
  prefs[project.path] = next
  const placed = prefs[project.path] // the reactive form of `next`
  try {
    await commandApi.saveProjectPrefs(project.path, next)
  } catch (error) {
    // Unless a later save has replaced it meanwhile.
    if (prefs[project.path] === placed) {
      if (had) prefs[project.path] = before
      else delete prefs[project.path]
    }
    throw error
  }
}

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
