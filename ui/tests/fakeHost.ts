import { afterEach, beforeEach, vi } from 'vitest'
import type { HostBridge } from '../src/host'

type Reply = (args: Record<string, unknown>) => unknown

/**
 * A scriptable stand-in for the desktop host's bridge: commands answer from
 * `replies` (a missing one rejects with the host's own "not found" text),
 * every call is logged, and events and drops are injected by the test.
 */
export class FakeHost implements HostBridge {
  replies = new Map<string, Reply>()
  calls: { cmd: string; args: Record<string, unknown> }[] = []
  dialogs: { kind: string; options: object }[] = []
  dialogAnswers: unknown[] = []
  opened: { action: string; target: string }[] = []
  openerError: string | null = null
  eventHandlers: ((name: string, payload: unknown) => void)[] = []
  dropHandlers: ((paths: string[]) => void)[] = []

  reply(cmd: string, answer: Reply | unknown) {
    this.replies.set(cmd, typeof answer === 'function' ? (answer as Reply) : () => answer)
    return this
  }

  fail(cmd: string, message: string) {
    return this.reply(cmd, () => Promise.reject(message))
  }

  callsOf(cmd: string) {
    return this.calls.filter((call) => call.cmd === cmd)
  }

  async invoke(cmd: string, args: Record<string, unknown>) {
    this.calls.push({ cmd, args })
    const reply = this.replies.get(cmd)
    if (!reply) throw `Command ${cmd} not found`
    return reply(args)
  }

  async dialog(kind: 'open' | 'save' | 'ask', options: object) {
    this.dialogs.push({ kind, options })
    return this.dialogAnswers.shift() ?? null
  }

  async opener(action: 'openUrl' | 'openPath' | 'revealItemInDir', target: string) {
    this.opened.push({ action, target })
    if (this.openerError) throw this.openerError
    return null
  }

  onEvent(handler: (name: string, payload: unknown) => void) {
    this.eventHandlers.push(handler)
  }

  onDrop(handler: (paths: string[]) => void) {
    this.dropHandlers.push(handler)
    return () => {
      this.dropHandlers = this.dropHandlers.filter((h) => h !== handler)
    }
  }

  emit(name: string, payload: unknown) {
    for (const handler of this.eventHandlers) handler(name, payload)
  }

  drop(paths: string[]) {
    for (const handler of this.dropHandlers) handler(paths)
  }
}

export function installFakeHost(): FakeHost {
  const host = new FakeHost()
  window.__KS__ = host
  return host
}

/** Lets pending promise callbacks run. */
export async function settle(rounds = 10) {
  for (let i = 0; i < rounds; i++) await Promise.resolve()
}

export type Stores = typeof import('../src/stores')

/** A fresh page load: new stores over a new fake host, with only `storage` in the browser storage. */
export async function freshPage(storage: Record<string, string> = {}): Promise<{ host: FakeHost; s: Stores }> {
  vi.resetModules()
  localStorage.clear()
  for (const [key, value] of Object.entries(storage)) localStorage.setItem(key, value)
  const host = installFakeHost()
  const s = await import('../src/stores')
  return { host, s }
}

type FakedTimers = NonNullable<Parameters<typeof vi.useFakeTimers>[0]>['toFake']

/**
 * For a page's tests: fake timers during each test, and after it the page
 * unmounted (`unmount`), real timers back and the document emptied.
 */
export function usePageLifecycle(unmount: () => void, toFake: FakedTimers = ['setTimeout', 'clearTimeout']) {
  beforeEach(() => {
    vi.useFakeTimers({ toFake })
  })
  afterEach(() => {
    unmount()
    vi.useRealTimers()
    document.body.innerHTML = ''
  })
}
