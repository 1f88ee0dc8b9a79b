// The build store: the running build's per-target states, its artifacts and
// outcome, and its log. The build events fill it (events.ts).
import { reactive } from 'vue'
import { createLogBuffer } from './logBuffer'
import type { Artifact } from './types'

export interface TaskState {
  status: string
  durationMs: number
  message: string
}

export const buildStore = reactive({
  running: false,
  tasks: {} as Record<string, TaskState>,
  artifacts: [] as Artifact[],
  outputDir: '',
  finished: null as null | { success: boolean; cancelled: boolean; durationMs: number },
  startedAt: 0,
})

export const buildLog = createLogBuffer()

export function resetBuild() {
  if (buildStore.running) return
  buildStore.tasks = {}
  buildStore.artifacts = []
  buildStore.outputDir = ''
  buildStore.finished = null
  buildLog.clear()
}

export function beginBuild() {
  resetBuild()
  buildStore.running = true
  buildStore.startedAt = Date.now()
}

export function clearBuildLog() {
  buildLog.clear()
}
