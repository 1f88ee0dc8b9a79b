import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { freshPage, settle, type FakeHost, type Stores } from './fakeHost'
import { envReport } from './records'
import type { LogLine } from '../src/stores/types'

let host: FakeHost
let s: Stores

beforeEach(async () => {
  vi.useFakeTimers()
  ;({ host, s } = await freshPage())
})

afterEach(() => vi.useRealTimers())

const toastTexts = () => s.toastStore.toasts.map((t) => [t.text, t.type])
const lines = (buffer: { lines: LogLine[] }) => buffer.lines.map((r) => r.line)
const flushLogs = () => vi.advanceTimersByTime(80)

describe('environment needs of targets', () => {
  const emptyReport = envReport({ os: 'windows' })

  it.each([
    ['no report yet: everything counts as present', null, ['apk', 'aab'], []],
    ['a report lacking everything', emptyReport, ['windows', 'apk'], ['flutter', 'git', 'vs', 'jdk', 'android']],
    ['ipa off a Mac needs only Flutter here', emptyReport, ['ipa'], ['flutter']],
    ['ipa on a Mac needs the Apple tools', { ...emptyReport, os: 'macos' }, ['ipa'], ['flutter', 'xcode', 'cocoapods']],
    ['present items are left out', { ...emptyReport, flutterPath: '/f', keytool: '/k' }, ['aab'], ['android']],
    ['an unknown target needs nothing', emptyReport, ['linux'], []],
  ])('%s', (_name, env, targets, missing) => {
    s.appStore.env = env as typeof emptyReport | null
    expect(s.missingEnvItems(targets)).toEqual(missing)
  })
})

describe('logExcerpt', () => {
  const records = (n: number, at: (i: number) => LogLine = (i) => ({ line: `l${i}`, level: 'info' })) =>
    Array.from({ length: n }, (_, i) => at(i))

  it('sends a short log whole, without progress lines or separator', () => {
    const log = records(100, (i) => ({ line: `l${i}`, level: i === 50 ? 'progress' : 'info' }))
    expect(s.logExcerpt(log)).toBe(log.filter((r) => r.level !== 'progress').map((r) => r.line).join('\n'))
  })

  it('puts earlier error-like lines before a separator and the tail', () => {
    const errorLines = new Map([[3, 'ERROR: x'], [10, 'Gradle task FAILED'], [20, '构建失败'], [40, 'Permission denied'], [79, 'could not resolve']])
    const log = records(300, (i) => ({ line: errorLines.get(i) ?? `l${i}`, level: 'info' }))
    const expected = [...errorLines.values(), '……', ...log.slice(80).map((r) => r.line)]
    expect(s.logExcerpt(log)).toBe(expected.join('\n'))
  })

  it('keeps only the last 60 earlier hits', () => {
    const log = records(400, (i) => ({ line: i < 180 ? `error ${i}` : `l${i}`, level: 'info' }))
    const parts = s.logExcerpt(log).split('\n')
    expect(parts.slice(0, 61)).toEqual([...Array.from({ length: 60 }, (_, i) => `error ${120 + i}`), '……'])
    expect(parts).toHaveLength(60 + 1 + 220)
  })
})

describe('installation', () => {
  it('marks the requested items waiting and clears the installation log', async () => {
    host.reply('start_setup', null)
    s.setupLog.push({ line: 'old', level: 'info' })
    flushLogs()
    void s.runSetup(['jdk', 'android'])
    await settle()
    expect(s.setupStore.running).toBe(true)
    expect(s.setupStore.items).toEqual({ jdk: { status: 'queued', message: '' }, android: { status: 'queued', message: '' } })
    expect(lines(s.setupLog)).toEqual([])
    expect(host.callsOf('start_setup')[0].args).toEqual({ items: ['jdk', 'android'] })
  })

  it('clears everything and shows the refusal when the start is refused', async () => {
    host.fail('start_setup', '已有打包或安装任务正在进行')
    expect(await s.runSetup(['jdk'])).toBe(false)
    expect(s.setupStore.running).toBe(false)
    expect(s.setupStore.items).toEqual({})
    expect(toastTexts()).toEqual([['已有打包或安装任务正在进行', 'error']])
  })
})

describe('AI repair step', () => {
  it('writes a refusal into the AI log and gives false without waiting', async () => {
    host.fail('ai_run_step', '命令被拦截')
    expect(await s.runAiStep('rm -rf /', '/p')).toBe(false)
    expect(s.aiStepStore.running).toBe(false)
    flushLogs()
    expect(s.aiLog.lines).toEqual([
      { line: '$ rm -rf /', level: 'cmd' },
      { line: '✖ 命令被拦截', level: 'error' },
    ])
  })

  it('resolves with the outcome of ai:done, also when it arrives before the reply', async () => {
    await s.wireEvents()
    let answer!: (value: null) => void
    host.reply('ai_run_step', () => new Promise((resolve) => (answer = resolve)))
    const outcome = s.runAiStep('flutter doctor', '/p')
    await settle()
    host.emit('ai:done', true)
    answer(null)
    expect(await outcome).toBe(true)
    expect(s.aiStepStore).toMatchObject({ running: false, lastOk: true, resolve: null })
    expect(host.callsOf('ai_run_step')[0].args).toEqual({ command: 'flutter doctor', cwd: '/p' })
  })
})
