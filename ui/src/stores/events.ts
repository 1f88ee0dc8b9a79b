import { listen } from '../host'
import { refreshEnv } from './app'
import { toast } from './toasts'
import { buildLog, buildStore } from './build'
import { aiLog, aiStepStore } from './repairStep'
import { setupLog, setupStore } from './setup'
import type { BuildDone, BuildTask, LogLine, SetupItem } from './types'

// The back end reports long tasks only through events. They are wired once,
// for the life of the page, into the global stores, so that a running task
// keeps its state whichever page is shown.

function onSetupItem({ item, status, message }: SetupItem) {
  setupStore.items[item] = { status, message }
}

function onAiDone(ok: boolean) {
  aiStepStore.running = false
  aiStepStore.lastOk = ok
  const resolve = aiStepStore.resolve
  aiStepStore.resolve = null
  resolve?.(ok)
}

async function onSetupDone(ok: boolean) {
  try {
    await refreshEnv()
  } catch {
    // The installation's end is recorded all the same; the old report stays.
  }
  // `lastOk` first: waiters read it the moment `running` clears.
  setupStore.lastOk = ok
  setupStore.running = false
  const manualLeft = Object.values(setupStore.items).some((item) => item.status === 'manual')
  if (!ok) toast('部分组件安装失败，请查看安装日志', 'error')
  else if (manualLeft) toast('还有需要你手动完成的步骤，见下方提示', 'info')
  else toast('环境安装完成', 'ok')
}

function onBuildTask({ target, status, durationMs, message }: BuildTask) {
  buildStore.tasks[target] = { status, durationMs, message }
}

function onBuildDone(done: BuildDone) {
  const count = done.artifacts.length
  buildStore.running = false
  buildStore.artifacts = done.artifacts
  buildStore.outputDir = count > 0 ? done.outputDir : ''
  buildStore.finished = { success: done.success, cancelled: done.cancelled, durationMs: done.durationMs }
  if (done.cancelled) toast('打包已取消', 'info')
  else if (done.success) toast(`打包完成，共 ${count} 个产物`, 'ok')
  else if (count > 0) toast('部分平台打包失败，请查看日志', 'error')
  else toast('打包失败，请查看日志', 'error')
}

/**
 * Every event the core sends, with its payload. The contract test compares
 * the names and payload types with the core's.
 */
export interface EventPayloads {
  'build:log': LogLine
  'build:task': BuildTask
  'build:done': BuildDone
  'setup:log': LogLine
  'setup:item': SetupItem
  'setup:done': boolean
  'ai:log': LogLine
  'ai:done': boolean
  /** A restore of server addresses that an unfinished build had switched. */
  'endpoints:restored': string
  /**
   * A settings file that could not be read, kept aside before a change
   * replaced it: shown as long as an error, since the user needs its path.
   */
  'settings:kept': string
}

type EventName = keyof EventPayloads
type EventHandlers = { [E in EventName]: (payload: EventPayloads[E]) => unknown }

// In registration order.
const handlers: EventHandlers = {
  'build:log': (line) => buildLog.push(line),
  'setup:log': (line) => setupLog.push(line),
  'setup:item': onSetupItem,
  'ai:log': (line) => aiLog.push(line),
  'ai:done': onAiDone,
  'setup:done': onSetupDone,
  'build:task': onBuildTask,
  'build:done': onBuildDone,
  'endpoints:restored': (message) => toast(message, 'info'),
  'settings:kept': (message) => toast(message, 'error'),
}

function wire<E extends EventName>(name: E) {
  return listen<EventPayloads[E]>(name, handlers[name])
}

let wiring: Promise<void> | null = null

/** Registers the listeners of the back-end events; later calls do nothing. */
export function wireEvents(): Promise<void> {
  wiring ??= (async () => {
    for (const name of Object.keys(handlers) as EventName[]) await wire(name)
  })()
  return wiring
}
