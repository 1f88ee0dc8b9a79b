// The Settings page's forms as the user types them, and the rule of the
// remote Mac's port. No component state lives here.
import type { EnvReport, RemoteMac } from '../stores'

export interface PathsForm {
  flutterPath: string
  outputDir: string
}

/** The remote Mac as typed: the port is text until it is saved. */
export type RemoteForm = Omit<RemoteMac, 'port'> & { port: string }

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
