// The Settings page's forms as the user types them, what a save stores from
// them, and the rule of the remote Mac's port. No component state lives here.
//
// The page keeps two things: `shown`, the stored value each field showed
// before the person changed it, and the form. A field whose form value is
// still the one `shown` gives counts as unchanged: it follows the stored
// settings whenever they are read again, and a save leaves it as stored.
import type { AiSettings, EnvReport, GlobalSettings, RemoteMac } from '../stores'

export interface PathsForm {
  flutterPath: string
  outputDir: string
}

/** The remote Mac as typed: the port is text until it is saved. */
export type RemoteForm = Omit<RemoteMac, 'port'> & { port: string }

export interface SettingsForm {
  paths: PathsForm
  ai: AiSettings
  remote: RemoteForm
}

export const CHANGED_MEANWHILE_MESSAGE = '设置刚在别处改过，页面已换成现在保存的设置，请重新修改后再保存'

/** The settings every project shares, copied out of the whole record. */
export function globalSettings(settings: GlobalSettings): GlobalSettings {
  return {
    flutterPath: settings.flutterPath,
    outputDir: settings.outputDir,
    ai: { ...settings.ai },
    remote: { ...settings.remote },
  }
}

/** The form showing the record; a saved port of 0 shows as 22. */
export function formOf(record: GlobalSettings): SettingsForm {
  return {
    paths: { flutterPath: record.flutterPath, outputDir: record.outputDir },
    ai: { ...record.ai },
    remote: { host: record.remote.host, user: record.remote.user, port: String(record.remote.port || 22) },
  }
}

/** The names of the fields of each form group. */
type GroupKeys = { [Group in keyof SettingsForm]: Extract<keyof SettingsForm[Group], string>[] }

function keysOf<T extends object>(value: T): Extract<keyof T, string>[] {
  const keys: Extract<keyof T, string>[] = []
  for (const key in value) keys.push(key)
  return keys
}

function copyFields<T, K extends keyof T>(to: T, from: T, keys: K[]) {
  for (const key of keys) to[key] = from[key]
}

// The fields of `form` that differ from what `shown` gives.
function changedFields(form: SettingsForm, shown: GlobalSettings): GroupKeys {
  const before = formOf(shown)
  const changed = <T extends object>(now: T, was: T) => keysOf(was).filter((key) => now[key] !== was[key])
  return { paths: changed(form.paths, before.paths), ai: changed(form.ai, before.ai), remote: changed(form.remote, before.remote) }
}

// Copies the named fields of a record into another (a group's fields live in
// the record's part of that name, the paths at its top).
function copyRecordFields(to: GlobalSettings, from: GlobalSettings, keys: GroupKeys) {
  copyFields(to, from, keys.paths)
  copyFields(to.ai, from.ai, keys.ai)
  copyFields(to.remote, from.remote, keys.remote)
}

/**
 * The record to store: each field the person changed as typed (the Mac's
 * names trimmed, the port as its number), every other as shown. Throws
 * PORT_RANGE_MESSAGE for a changed port that is no port.
 */
export function changedSettings(form: SettingsForm, shown: GlobalSettings): GlobalSettings {
  const port = portNumber(form.remote.port)
  const changed = changedFields(form, shown)
  if (changed.remote.includes('port') && port === null) throw new Error(PORT_RANGE_MESSAGE)
  const typed: GlobalSettings = {
    ...form.paths,
    ai: { ...form.ai },
    remote: { host: form.remote.host.trim(), user: form.remote.user.trim(), port: port ?? 0 },
  }
  const after = globalSettings(shown)
  copyRecordFields(after, typed, changed)
  return after
}

/**
 * Takes settings read afresh into the page: every field the person has not
 * changed shows the stored value (set in `form`). Answers the new `shown`, in
 * which a changed field keeps the value it was changed from, so that a save
 * finds out whether it was changed meanwhile.
 */
export function followSaved(form: SettingsForm, shown: GlobalSettings, saved: GlobalSettings): GlobalSettings {
  const changed = changedFields(form, shown)
  const next = globalSettings(saved)
  copyRecordFields(next, shown, changed)
  const savedForm = formOf(saved)
  const unchanged = <K extends string>(all: K[], changedKeys: K[]) => all.filter((key) => !changedKeys.includes(key))
  copyFields(form.paths, savedForm.paths, unchanged(keysOf(savedForm.paths), changed.paths))
  copyFields(form.ai, savedForm.ai, unchanged(keysOf(savedForm.ai), changed.ai))
  copyFields(form.remote, savedForm.remote, unchanged(keysOf(savedForm.remote), changed.remote))
  return next
}

export const PORT_RANGE_MESSAGE = 'SSH 端口要填 1 到 65535 之间的数字'

/** The port typed: 22 when empty, the number for digits from 1 to 65535, null for anything else. */
export function portNumber(text: string): number | null {
  const trimmed = text.trim()
  if (trimmed === '') return 22
  if (!/^[0-9]{1,5}$/.test(trimmed)) return null
  const port = Number(trimmed)
  return port >= 1 && port <= 65535 ? port : null
}

/**
 * The warning after a save whose Flutter SDK folder holds no Flutter (the
 * environment read afresh found none there); '' when there is nothing to say.
 */
export function flutterMissingMessage(flutterPath: string, env: EnvReport | null): string {
  const folder = flutterPath.trim()
  if (!folder || !env || env.flutterPath) return ''
  return `设置已保存，但「${folder}」里没有找到 Flutter（应含有 bin/flutter），请检查 Flutter SDK 路径或留空自动检测`
}
