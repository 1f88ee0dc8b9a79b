import { listen } from '../host'
import { refreshEnv, toast } from './app'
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

const handlers: [string, (payload: never) => unknown][] = [
  ['build:log', (line: LogLine) => buildLog.push(line)],
  ['setup:log', (line: LogLine) => setupLog.push(line)],
  ['setup:item', onSetupItem],
  ['ai:log', (line: LogLine) => aiLog.push(line)],
  ['ai:done', onAiDone],
  ['setup:done', onSetupDone],
  ['build:task', onBuildTask],
  ['build:done', onBuildDone],
  // A restore of server addresses that an unfinished build had switched.
  ['endpoints:restored', (message: string) => toast(message, 'info')],
]

let wiring: Promise<void> | null = null

/** Registers the listeners of the back-end events; later calls do nothing. */
export function wireEvents(): Promise<void> {
  wiring ??= (async () => {
    for (const [event, handler] of handlers) await listen(event, handler as (payload: unknown) => void)
  })()
  return wiring
}
