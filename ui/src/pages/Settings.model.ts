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

type Fields = Record<string, unknown>

// The object of the record that holds the form group's fields.
function holder(record: GlobalSettings, group: keyof SettingsForm): Fields {
  return (group === 'paths' ? record : record[group]) as unknown as Fields
}

// Every field of the form that differs from what `shown` gives, as [group, key].
function changedFields(form: SettingsForm, shown: GlobalSettings): [keyof SettingsForm, string][] {
  const before = formOf(shown)
  const changed: [keyof SettingsForm, string][] = []
  for (const group of Object.keys(before) as (keyof SettingsForm)[]) {
    const was = before[group] as unknown as Fields
    const now = form[group] as unknown as Fields
    for (const key of Object.keys(was)) if (now[key] !== was[key]) changed.push([group, key])
  }
  return changed
}

/**
 * The record to store: each field the person changed as typed (the Mac's
 * names trimmed, the port as its number), every other as shown. Throws
 * PORT_RANGE_MESSAGE for a changed port that is no port.
 */
export function changedSettings(form: SettingsForm, shown: GlobalSettings): GlobalSettings {
  const port = portNumber(form.remote.port)
  const typed: GlobalSettings = {
    ...form.paths,
    ai: { ...form.ai },
    remote: { host: form.remote.host.trim(), user: form.remote.user.trim(), port: port ?? 0 },
  }
  const after = globalSettings(shown)
  for (const [group, key] of changedFields(form, shown)) {
    if (group === 'remote' && key === 'port' && port === null) throw new Error(PORT_RANGE_MESSAGE)
    holder(after, group)[key] = holder(typed, group)[key]
  }
  return after
}

/**
 * Takes settings read afresh into the page: every field the person has not
 * changed shows the stored value (set in `form`). Answers the new `shown`, in
 * which a changed field keeps the value it was changed from, so that a save
 * finds out whether it was changed meanwhile.
 */
export function followSaved(form: SettingsForm, shown: GlobalSettings, saved: GlobalSettings): GlobalSettings {
  const changed = new Set(changedFields(form, shown).map(([group, key]) => `${group}.${key}`))
  const next = globalSettings(saved)
  const savedForm = formOf(saved)
  for (const group of Object.keys(savedForm) as (keyof SettingsForm)[]) {
    const fields = form[group] as unknown as Fields
    for (const [key, value] of Object.entries(savedForm[group])) {
      if (changed.has(`${group}.${key}`)) holder(next, group)[key] = holder(shown, group)[key]
      else fields[key] = value
    }
  }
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
