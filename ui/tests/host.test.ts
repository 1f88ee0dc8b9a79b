import { beforeEach, describe, expect, it, vi } from 'vitest'
import { reactive } from 'vue'
import { installFakeHost, type FakeHost } from './fakeHost'

type Host = typeof import('../src/host')

let fake: FakeHost
let host: Host

beforeEach(async () => {
  vi.resetModules()
  fake = installFakeHost()
  host = await import('../src/host')
})

describe('host bridge', () => {
  it('sends plain JSON arguments, also when they come from reactive state', async () => {
    fake.reply('save_settings', null)
    const value = reactive({ ai: { provider: 'deepseek' }, skipped: undefined })
    await host.invoke('save_settings', { value })
    const sent = fake.calls[0].args.value
    expect(sent).toEqual({ ai: { provider: 'deepseek' } })
    expect(() => structuredClone(sent)).not.toThrow()
  })

  it('rejects with the host message string', async () => {
    await expect(host.invoke('check_env')).rejects.toBe('Command check_env not found')
  })

  it('rejects every call when the page runs outside the desktop program', async () => {
    delete window.__KS__
    await expect(host.invoke('get_settings')).rejects.toBe('host bridge not available')
    await expect(host.dialog.ask('?')).rejects.toBe('host bridge not available')
    await expect(host.opener.openUrl('https://x')).rejects.toBe('host bridge not available')
  })

  it('fans events out by name, in order, past a failing listener, until removed', async () => {
    const seen: string[] = []
    vi.spyOn(console, 'error').mockImplementation(() => {})
    await host.listen('build:log', () => {
      throw new Error('broken listener')
    })
    const stop = await host.listen<{ line: string }>('build:log', (p) => seen.push(p.line))
    await host.listen('setup:log', () => seen.push('setup'))
    expect(fake.eventHandlers).toHaveLength(1)
    fake.emit('build:log', { line: 'a' })
    fake.emit('build:log', { line: 'b' })
    stop()
    fake.emit('build:log', { line: 'c' })
    fake.emit('setup:log', {})
    expect(seen).toEqual(['a', 'b', 'setup'])
  })

  it('passes dropped paths to the current drop listeners', () => {
    const got: string[][] = []
    const stop = host.onDrop((paths) => got.push(paths))
    fake.drop(['/p/a', '/p/b'])
    stop()
    fake.drop(['/p/c'])
    expect(got).toEqual([['/p/a', '/p/b']])
  })

  it('stops the web view from navigating to a dropped file', () => {
    host.guardWindowDrops(document)
    for (const type of ['dragover', 'drop']) {
      const event = new Event(type, { cancelable: true })
      document.dispatchEvent(event)
      expect(event.defaultPrevented).toBe(true)
    }
  })

  it('passes dialog options and opener targets through', async () => {
    fake.dialogAnswers.push(true)
    expect(await host.dialog.ask('确定吗？', { title: '退出登录' })).toBe(true)
    await host.opener.revealItemInDir('/out/app.apk')
    expect(fake.dialogs).toEqual([{ kind: 'ask', options: { title: '退出登录', message: '确定吗？' } }])
    expect(fake.opened).toEqual([{ action: 'revealItemInDir', target: '/out/app.apk' }])
  })
})
