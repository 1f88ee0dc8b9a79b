// The Settings page's forms as the user types them, and the rule of the
// remote Mac's port. No component state lives here.
import type { RemoteMac } from '../stores'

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
