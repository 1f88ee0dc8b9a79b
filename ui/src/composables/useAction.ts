// What a button does when the user presses it: run the work, show a failure
// as an error toast (`attempt`, which the stores use too), and tell whether
// the work is running (for the spinner of that button).
import { reactive } from 'vue'
import { attempt } from '../stores'

export { attempt }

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
