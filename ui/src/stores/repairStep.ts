// The repair-step store: the AI doctor's command step that is running, its
// log, and the excerpt of a failed log sent for a diagnosis.
import { reactive } from 'vue'
import { appStore } from './app'
import { commandApi, errorText } from './commands'
import { createLogBuffer } from './logBuffer'
import type { LogLine } from './types'

export const aiStepStore = reactive({
  running: false,
  lastOk: true,
  resolve: null as null | ((ok: boolean) => void),
})

export const aiLog = createLogBuffer()

export function aiLogLine(text: string, level: LogLine['level'] = 'info') {
  aiLog.push({ line: text, level })
}

export async function runAiStep(command: string, cwd: string): Promise<boolean> {
  aiLogLine(`$ ${command}`, 'cmd')
  aiStepStore.running = true
  // Kept before the command is sent: `ai:done` may arrive ahead of the reply.
  const outcome = new Promise<boolean>((resolve) => {
    aiStepStore.resolve = resolve
  })
  try {
    await commandApi.aiRunStep(command, cwd)
  } catch (err) {
    aiStepStore.running = false
    aiStepStore.resolve = null
    aiLogLine(`✖ ${errorText(err)}`, 'error')
    return false
  }
  return outcome
}

export function aiConfigured(): boolean {
  return appStore.settings.ai.apiKey !== ''
}

const EXCERPT_TAIL = 220
const EXCERPT_HITS = 60
const ERROR_LIKE = /error|exception|failed|failure|失败|错误|not found|denied|unable|could not|cannot/i

/** The log sent to the AI assistant: earlier error-like lines, then the tail. */
export function logExcerpt(records: LogLine[]): string {
  const tailStart = Math.max(0, records.length - EXCERPT_TAIL)
  const hits = records
    .slice(0, tailStart)
    .filter((record) => ERROR_LIKE.test(record.line))
    .slice(-EXCERPT_HITS)
  const separator: LogLine[] = hits.length ? [{ line: '……', level: 'info' }] : []
  return [...hits, ...separator, ...records.slice(tailStart)]
    .filter((record) => record.level !== 'progress')
    .map((record) => record.line)
    .join('\n')
}
