import { reactive, watch } from 'vue'
import { appStore, toast } from './app'
import { commandApi, errorText } from './commands'
import { createLogBuffer } from './logBuffer'
import type { Artifact, EnvReport, LogLine } from './types'
import { envItemFields, type EnvItem } from '../envItems'

export { envItemLabels, type EnvItem } from '../envItems'

export interface TaskState {
  status: string
  durationMs: number
  message: string
}

export interface ItemState {
  // 'queued' until the core reports the item, then the status of its
  // "setup:item" events ('running', 'success', 'failed', 'manual', 'skipped').
  status: string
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

export const setupStore = reactive({
  running: false,
  lastOk: true,
  items: {} as Record<string, ItemState>,
})

export const aiStepStore = reactive({
  running: false,
  lastOk: true,
  resolve: null as null | ((ok: boolean) => void),
})

export const buildLog = createLogBuffer()
export const setupLog = createLogBuffer()
export const aiLog = createLogBuffer()

export const targetEnvItems: Record<string, EnvItem[]> = {
  apk: ['flutter', 'jdk', 'android'],
  aab: ['flutter', 'jdk', 'android'],
  ipa: ['flutter', 'xcode', 'cocoapods'],
  macos: ['flutter', 'xcode', 'cocoapods'],
  windows: ['flutter', 'git', 'vs'],
}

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

/** Before the first report every item counts as present. */
export function hasEnvItem(item: EnvItem): boolean {
  const env = appStore.env
  if (!env) return true
  return Boolean(env[envItemFields[item]])
}

/** Off a Mac the iOS build runs on the remote Mac and needs only Flutter here. */
export function iosBuildsRemote(): boolean {
  return appStore.env !== null && appStore.env.os !== 'macos'
}

export function missingEnvItems(targets: string[]): EnvItem[] {
  const needed = new Set<EnvItem>()
  for (const target of targets) {
    const items = target === 'ipa' && iosBuildsRemote() ? (['flutter'] as EnvItem[]) : targetEnvItems[target] ?? []
    for (const item of items) needed.add(item)
  }
  return [...needed].filter((item) => !hasEnvItem(item))
}

export async function runSetup(items: string[]) {
  setupStore.items = Object.fromEntries(items.map((item) => [item, { status: 'queued', message: '' }]))
  setupLog.clear()
  setupStore.running = true
  try {
    await commandApi.startSetup(items)
  } catch (err) {
    setupStore.running = false
    setupStore.items = {}
    toast(errorText(err), 'error')
  }
}

/** Resolves with the outcome of the installation that is running now. */
export function waitSetup(): Promise<boolean> {
  return new Promise((resolve) => {
    // Synchronous, so that the outcome is read in the step that ends the run.
    const stop = watch(
      () => setupStore.running,
      (running) => {
        if (running) return
        stop()
        resolve(setupStore.lastOk)
      },
      { flush: 'sync' },
    )
  })
}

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
