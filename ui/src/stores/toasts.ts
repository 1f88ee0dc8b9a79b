// The short messages shown in the toast strip, each removed after its own
// lifetime, and `attempt`, which turns a failed piece of work into one.
import { reactive } from 'vue'
import { errorText } from './commands'

export type ToastType = 'ok' | 'info' | 'error'

export interface Toast {
  id: number
  text: string
  type: ToastType
}

export const toastStore = reactive({
  toasts: [] as Toast[],
})

// How long a toast of each type stays on screen.
const TOAST_LIFETIME_MS: Record<ToastType, number> = { error: 6000, ok: 3000, info: 3000 }
let lastToastId = 0

export function toast(text: string, type: ToastType = 'ok') {
  const id = ++lastToastId
  toastStore.toasts.push({ id, text, type })
  setTimeout(() => {
    const index = toastStore.toasts.findIndex((t) => t.id === id)
    if (index >= 0) toastStore.toasts.splice(index, 1)
  }, TOAST_LIFETIME_MS[type])
}

/**
 * Runs the work; a failure becomes an error toast and the result `undefined`.
 * Work whose failure the page shows otherwise (inline text, a log line)
 * keeps its own try/catch.
 */
export async function attempt<T>(work: () => Promise<T>): Promise<T | undefined> {
  try {
    return await work()
  } catch (err) {
    toast(errorText(err), 'error')
    return undefined
  }
}
