// A page's stored preferences of the open project as one reactive object:
// loaded once over the page's defaults (then shaped by `settle`, which drops
// what no longer applies), and saved whole as a plain copy.
import { reactive } from 'vue'
import { getPrefs, savePrefs } from '../stores'

export interface PagePrefs<T extends object> {
  prefs: T
  /** Stores the current preferences; rejects (and keeps nothing) on failure. */
  save(): Promise<void>
}

export function usePagePrefs<T extends object>(page: string, defaults: T, settle: (stored: T) => T): PagePrefs<T> {
  const prefs = reactive(settle(getPrefs(page, defaults))) as T
  return {
    prefs,
    save: () => savePrefs(page, JSON.parse(JSON.stringify(prefs))),
  }
}
