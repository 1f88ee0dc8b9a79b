import { appStore } from './app'
import { commandApi } from './commands'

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
