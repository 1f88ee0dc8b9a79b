import { shallowReactive } from 'vue'
import type { LogLine } from './types'

export const LOG_FLUSH_MS = 80
export const LOG_MAX_LINES = 6000

export interface LogBuffer {
  /** Replaced by a new list on every flush, so that every observer sees a change. */
  readonly lines: LogLine[]
  push(record: LogLine): void
  /** Empties the shown lines; records still queued appear at the next flush. */
  clear(): void
}

// Tools can print tens of thousands of lines a second. Records are queued and
// applied once per flush period, so a burst costs one list copy and one redraw;
// the list is shallow so that records are never wrapped in proxies.
export function createLogBuffer(): LogBuffer {
  const state = shallowReactive({ lines: [] as LogLine[] })
  let queue: LogLine[] = []
  let pending = false

  function flush() {
    pending = false
    const next = state.lines.slice()
    for (const record of queue) {
      const last = next[next.length - 1]
      if (record.level === 'progress' && last?.level === 'progress') next[next.length - 1] = record
      else next.push(record)
    }
    queue = []
    state.lines = next.length > LOG_MAX_LINES ? next.slice(next.length - LOG_MAX_LINES) : next
  }

  return {
    get lines() {
      return state.lines
    },
    push(record) {
      queue.push(record)
      if (!pending) {
        pending = true
        setTimeout(flush, LOG_FLUSH_MS)
      }
    },
    clear() {
      state.lines = []
    },
  }
}
