// What a button does when the user presses it: run the work, show a failure
// as an error toast, and tell whether the work is running (for the spinner of
// that button). Work whose failure the page shows otherwise (inline text, a
// log line) keeps its own try/catch.
import { reactive } from 'vue'
import { errorText, toast } from '../stores'

/** Runs the work; a failure becomes an error toast and the result `undefined`. */
export async function attempt<T>(work: () => Promise<T>): Promise<T | undefined> {
  try {
    return await work()
  } catch (err) {
    toast(errorText(err), 'error')
    return undefined
  }
}

export interface Action {
  /** True while a run of this action is going on. */
  readonly busy: boolean
  run<T>(work: () => Promise<T>): Promise<T | undefined>
}

/** One action of a page (one button): `attempt` plus its own busy flag. */
export function useAction(): Action {
  const state = reactive({ busy: false })
  return {
    get busy() {
      return state.busy
    },
    async run<T>(work: () => Promise<T>) {
      state.busy = true
      try {
        return await attempt(work)
      } finally {
        state.busy = false
      }
    },
  }
}
