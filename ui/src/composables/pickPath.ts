// The one way a page asks the user for a path: a folder, a file to open or a
// place to save, through the host's native dialogs. A dialog that cannot be
// shown is reported as an error toast; cancelling gives null.
import { dialog, type DialogFilter } from '../host'
import { errorText, toast } from '../stores'

export type PathRequest =
  | { kind: 'folder'; title: string; defaultPath?: string }
  | { kind: 'file'; title: string; filters: DialogFilter[]; defaultPath?: string }
  | { kind: 'save'; title: string; filters: DialogFilter[]; defaultPath?: string }

async function ask(request: PathRequest): Promise<string | string[] | null> {
  const { kind, ...options } = request
  if (kind === 'save') return dialog.save(options)
  return dialog.open(kind === 'folder' ? { ...options, directory: true } : options)
}

/** The chosen path, or null when the user cancelled or the dialog failed. */
export async function pickPath(request: PathRequest): Promise<string | null> {
  try {
    const chosen = await ask(request)
    return typeof chosen === 'string' && chosen !== '' ? chosen : null
  } catch (err) {
    toast(`无法打开选择窗口：${errorText(err)}`, 'error')
    return null
  }
}
