// The build-environment components the core can install, in the core's
// install order: the id its installer table uses, the label the interface
// shows, and the environment report's field that is non-empty when the
// component is present. The contract test checks the ids against the core.
import type { EnvReport } from './stores/types'

interface EnvItemRow {
  id: string
  label: string
  reportField: keyof EnvReport
}

export const ENV_ITEMS = [
  { id: 'jdk', label: 'JDK', reportField: 'keytool' },
  { id: 'flutter', label: 'Flutter', reportField: 'flutterPath' },
  { id: 'android', label: 'Android SDK', reportField: 'androidSdk' },
  { id: 'git', label: 'Git', reportField: 'git' },
  { id: 'vs', label: 'VS C++ 工具', reportField: 'visualStudio' },
  { id: 'xcode', label: 'Xcode', reportField: 'xcode' },
  { id: 'cocoapods', label: 'CocoaPods', reportField: 'cocoapods' },
] as const satisfies readonly EnvItemRow[]

export type EnvItem = (typeof ENV_ITEMS)[number]['id']

function byId<T>(value: (item: (typeof ENV_ITEMS)[number]) => T): Record<EnvItem, T> {
  return Object.fromEntries(ENV_ITEMS.map((item) => [item.id, value(item)])) as Record<EnvItem, T>
}

export const envItemLabels: Record<EnvItem, string> = byId((item) => item.label)
export const envItemFields: Record<EnvItem, keyof EnvReport> = byId((item) => item.reportField)

/**
 * The report's fields that hold a path, with the names a shortened display
 * keeps: a tool keeps the folder it is installed in ("jdk-17…/bin/keytool"),
 * which tells two installations apart; a folder keeps its last two names.
 */
export const envPathKept: Partial<Record<keyof EnvReport, number>> = {
  flutterPath: 3,
  keytool: 3,
  git: 3,
  androidSdk: 2,
}
