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

// A short toast stays its type's time; a longer one as long as it takes to
// read it (about five characters a second, a second to notice it).
const TOAST_LIFETIME_MS: Record<ToastType, number> = { error: 6000, ok: 3000, info: 3000 }
const TOAST_NOTICE_MS = 1000
const TOAST_MS_PER_CHARACTER = 200
let lastToastId = 0

function toastLifetime(text: string, type: ToastType): number {
  const reading = TOAST_NOTICE_MS + Array.from(text).length * TOAST_MS_PER_CHARACTER
  return Math.max(TOAST_LIFETIME_MS[type] ?? 3000, reading)
}

export function toast(text: string, type: ToastType = 'ok') {
  const id = ++lastToastId
  toastStore.toasts.push({ id, text, type })
  setTimeout(() => {
    const index = toastStore.toasts.findIndex((t) => t.id === id)
    if (index >= 0) toastStore.toasts.splice(index, 1)
  }, toastLifetime(text, type))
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
