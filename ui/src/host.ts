// The one module that talks to the desktop host. Every command call, event
// subscription, native dialog, opener call and file drop of the interface
// passes through here; stores and components never touch `window.__KS__`.
//
// The host injects `window.__KS__` into its own pages before any script runs.
// Tests install a fake object of the same shape.

export interface DialogFilter {
  name: string
  extensions: string[]
}

export interface OpenDialogOptions {
  title?: string
  directory?: boolean
  multiple?: boolean
  filters?: DialogFilter[]
  defaultPath?: string
}

export interface SaveDialogOptions {
  title?: string
  filters?: DialogFilter[]
  defaultPath?: string
}

export interface AskOptions {
  title?: string
  kind?: 'info' | 'warning' | 'error'
  okLabel?: string
  cancelLabel?: string
}

type OpenerAction = 'openUrl' | 'openPath' | 'revealItemInDir'
type EventHandler = (name: string, payload: unknown) => void
type DropHandler = (paths: string[]) => void

export interface HostBridge {
  invoke(cmd: string, args: Record<string, unknown>): Promise<unknown>
  dialog(kind: 'open' | 'save' | 'ask', options: object): Promise<unknown>
  opener(action: OpenerAction, target: string): Promise<null>
  onEvent(handler: EventHandler): void
  /** Returns the handler's remover. */
  onDrop(handler: DropHandler): () => void
}

declare global {
  interface Window {
    __KS__?: HostBridge
  }
}

function bridge(): HostBridge {
  const host = window.__KS__
  // Thrown as a string so that callers see the same kind of rejection as a
  // failed command (the page is open outside the desktop program).
  if (!host) throw 'host bridge not available'
  return host
}

/** Calls a back-end command; rejects with the back end's message string. */
export async function invoke<T>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  return (await bridge().invoke(cmd, plainJson(args))) as T
}

// Arguments often come straight from reactive stores; the host gets plain JSON
// data, never proxies or values JSON cannot carry.
function plainJson<T>(value: T): T {
  return JSON.parse(JSON.stringify(value)) as T
}

// The host delivers every event to one handler; listeners are fanned out here.
// The subscription is tied to the bridge object it was made on, so a new bridge
// (a test installing a fresh fake) gets its own subscription.
const listeners = new Map<string, Set<(payload: unknown) => void>>()
let eventsBridge: HostBridge | null = null

function dispatchEvent(name: string, payload: unknown) {
  for (const handler of [...(listeners.get(name) ?? [])]) {
    try {
      handler(payload)
    } catch (err) {
      // One faulty listener must not starve the others of the event.
      console.error(`listener of ${name} failed`, err)
    }
  }
}

/** Registers a listener of one back-end event; resolves with its remover. */
export async function listen<T>(event: string, handler: (payload: T) => void): Promise<() => void> {
  const host = bridge()
  if (eventsBridge !== host) {
    host.onEvent(dispatchEvent)
    eventsBridge = host
  }
  const entry = handler as (payload: unknown) => void
  let set = listeners.get(event)
  if (!set) listeners.set(event, (set = new Set()))
  set.add(entry)
  return () => {
    set.delete(entry)
  }
}

/** Registers a listener of files dropped on the window; returns its remover. */
export function onDrop(handler: DropHandler): () => void {
  return bridge().onDrop(handler)
}

/**
 * Keeps the web view from navigating to a file dropped on the page; the host
 * reports the drop's paths through `onDrop` instead.
 */
export function guardWindowDrops(doc: Document = document) {
  const stop = (e: Event) => e.preventDefault()
  doc.addEventListener('dragover', stop)
  doc.addEventListener('drop', stop)
}

export const dialog = {
  async open(options: OpenDialogOptions): Promise<string | string[] | null> {
    return (await bridge().dialog('open', plainJson(options))) as string | string[] | null
  },
  async save(options: SaveDialogOptions): Promise<string | null> {
    return (await bridge().dialog('save', plainJson(options))) as string | null
  },
  /** The native Yes/No question; resolves true for Yes. */
  async ask(message: string, options: AskOptions = {}): Promise<boolean> {
    return (await bridge().dialog('ask', plainJson({ ...options, message }))) as boolean
  },
}

async function open(action: OpenerAction, target: string): Promise<void> {
  await bridge().opener(action, target)
}

export const opener = {
  openUrl: (url: string) => open('openUrl', url),
  openPath: (path: string) => open('openPath', path),
  revealItemInDir: (path: string) => open('revealItemInDir', path),
}
