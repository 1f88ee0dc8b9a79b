// The setup store: the environment installation that is running, its items
// and log, and which components a build target needs.
import { reactive, watch } from 'vue'
import { appStore, refreshEnv } from './app'
import { attempt } from './toasts'
import { commandApi } from './commands'
import { createLogBuffer } from './logBuffer'
import { envItemFields, type EnvItem } from '../envItems'

export { envItemLabels, type EnvItem } from '../envItems'

export interface ItemState {
  // 'queued' until the core reports the item, then the status of its
  // "setup:item" events ('running', 'success', 'failed', 'manual', 'skipped').
  status: string
  message: string
}

export const setupStore = reactive({
  running: false,
  lastOk: true,
  items: {} as Record<string, ItemState>,
})

export const setupLog = createLogBuffer()

export const targetEnvItems: Record<string, EnvItem[]> = {
  apk: ['flutter', 'jdk', 'android'],
  aab: ['flutter', 'jdk', 'android'],
  ipa: ['flutter', 'xcode', 'cocoapods'],
  macos: ['flutter', 'xcode', 'cocoapods'],
  windows: ['flutter', 'git', 'vs'],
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

/**
 * A re-check of the environment replaces what the last installation said of
 * each item (its tag, its message and so the AI doctor panel); nothing while
 * an installation runs.
 */
function forgetSetupResults() {
  if (!setupStore.running) setupStore.items = {}
}

/**
 * Reads the environment afresh and forgets what the last installation said
 * of it: 重新检测, and a change of the settings it depends on.
 */
export async function recheckEnv() {
  await refreshEnv()
  forgetSetupResults()
}

/**
 * Installs the items; resolves with this run's outcome when it ends, false
 * when the start is refused.
 */
export async function runSetup(items: string[]): Promise<boolean> {
  setupStore.items = Object.fromEntries(items.map((item) => [item, { status: 'queued', message: '' }]))
  setupLog.clear()
  setupStore.running = true
  // Watched before the command is sent: `setup:done` may be handled ahead of the reply.
  const outcome = waitSetup()
  const started = await attempt(async () => {
    await commandApi.startSetup(items)
    return true
  })
  if (started) return outcome
  setupStore.running = false
  setupStore.items = {}
  return false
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
