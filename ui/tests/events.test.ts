import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { freshPage, settle, type FakeHost, type Stores } from './fakeHost'
import { envReport } from './records'

let host: FakeHost
let s: Stores

beforeEach(async () => {
  vi.useFakeTimers()
  ;({ host, s } = await freshPage())
  await s.wireEvents()
})

afterEach(() => vi.useRealTimers())

const toastTexts = () => s.toastStore.toasts.map((t) => [t.text, t.type])
const artifact = (target: string) => ({ target, path: `/out/run/app-${target}`, size: 10 })

describe('wireEvents', () => {
  it('registers every listener once however often it is called', async () => {
    await s.wireEvents()
    await Promise.all([s.wireEvents(), s.wireEvents()])
    expect(host.eventHandlers).toHaveLength(1)
    host.emit('build:log', { line: 'one', level: 'info' })
    vi.advanceTimersByTime(80)
    expect(s.buildLog.lines).toEqual([{ line: 'one', level: 'info' }])
  })

  it('feeds each log event into its own buffer', () => {
    host.emit('build:log', { line: 'b', level: 'info' })
    host.emit('setup:log', { line: 's', level: 'step' })
    host.emit('ai:log', { line: 'a', level: 'ok' })
    host.emit('unknown:event', { line: 'x', level: 'info' })
    vi.advanceTimersByTime(80)
    expect([s.buildLog.lines, s.setupLog.lines, s.aiLog.lines].map((l) => l.map((r) => r.line))).toEqual([['b'], ['s'], ['a']])
  })

  it('keeps the window responsive under a flood: one flush per period, bounded lines', () => {
    for (let i = 0; i < 50_000; i++) host.emit('build:log', { line: `line ${i}`, level: i % 2 ? 'info' : 'stderr' })
    expect(s.buildLog.lines).toEqual([])
    vi.advanceTimersByTime(80)
    expect(s.buildLog.lines).toHaveLength(6000)
    expect(s.buildLog.lines.at(-1)!.line).toBe('line 49999')
  })
})

describe('build events', () => {
  it('records the latest state of each target', () => {
    host.emit('build:task', { target: 'apk', status: 'pending', durationMs: 0, message: '' })
    host.emit('build:task', { target: 'apk', status: 'failed', durationMs: 1200, message: '构建失败' })
    expect(s.buildStore.tasks).toEqual({ apk: { status: 'failed', durationMs: 1200, message: '构建失败' } })
  })

  it.each([
    ['cancelled', { success: false, cancelled: true, artifacts: [] }, '', ['打包已取消', 'info']],
    ['successful', { success: true, cancelled: false, artifacts: [artifact('apk'), artifact('aab')] }, '/out/run', ['打包完成，共 2 个产物', 'ok']],
    ['partly failed', { success: false, cancelled: false, artifacts: [artifact('apk')] }, '/out/run', ['部分平台打包失败，请查看日志', 'error']],
    ['failed without artifacts', { success: false, cancelled: false, artifacts: [] }, '', ['打包失败，请查看日志', 'error']],
  ])('a %s build ends with its results and toast', (_name, outcome, outputDir, toast) => {
    s.beginBuild()
    host.emit('build:done', { ...outcome, outputDir: '/out/run', durationMs: 9000 })
    expect(s.buildStore.running).toBe(false)
    expect(s.buildStore.outputDir).toBe(outputDir)
    expect(s.buildStore.artifacts).toEqual(outcome.artifacts)
    expect(s.buildStore.finished).toEqual({ success: outcome.success, cancelled: outcome.cancelled, durationMs: 9000 })
    expect(toastTexts()).toEqual([toast])
  })

  it('keeps the results while a build runs and clears them on the next begin', () => {
    host.emit('build:done', { success: true, cancelled: false, outputDir: '/o', artifacts: [artifact('apk')], durationMs: 1 })
    s.buildStore.running = true
    s.resetBuild()
    expect(s.buildStore.artifacts).toHaveLength(1)
    s.buildStore.running = false
    s.beginBuild()
    expect(s.buildStore).toMatchObject({ running: true, artifacts: [], outputDir: '', finished: null, tasks: {} })
    expect(s.buildStore.startedAt).toBe(Date.now())
  })
})

describe('installation events', () => {
  const report = { os: 'windows', flutterPath: '/f' }

  beforeEach(async () => {
    host.reply('start_setup', null).reply('check_env', report)
    void s.runSetup(['jdk', 'flutter'])
    await settle()
  })

  it.each([
    ['a clean success', true, 'success', ['环境安装完成', 'ok']],
    ['a success that left a manual step', true, 'manual', ['还有需要你手动完成的步骤，见下方提示', 'info']],
    ['a failure', false, 'failed', ['部分组件安装失败，请查看安装日志', 'error']],
  ])('%s re-checks the environment and announces the end', async (_name, ok, lastStatus, toast) => {
    const outcome = s.waitSetup()
    host.emit('setup:item', { item: 'jdk', status: 'success', message: '' })
    host.emit('setup:item', { item: 'flutter', status: lastStatus, message: '' })
    host.emit('setup:item', { item: 'git', status: 'skipped', message: '已取消' })
    expect(s.setupStore.items.git).toEqual({ status: 'skipped', message: '已取消' })
    host.emit('setup:done', ok)
    expect(await outcome).toBe(ok)
    expect(s.setupStore).toMatchObject({ running: false, lastOk: ok })
    expect(s.appStore.env).toEqual(report)
    expect(toastTexts()).toEqual([toast])
  })

  it('records the end even when the re-check fails', async () => {
    const before = envReport({ os: 'windows' })
    s.appStore.env = before
    host.fail('check_env', 'Command check_env not found')
    host.emit('setup:done', true)
    await settle()
    expect(s.setupStore.running).toBe(false)
    expect(s.appStore.env).toEqual(before)
    expect(s.appStore.envLoading).toBe(false)
    expect(toastTexts()).toEqual([['环境安装完成', 'ok']])
  })
})

describe('notices', () => {
  // A kept settings file is shown as long as an error: its copy's path is what the user needs.
  it.each([
    ['endpoints:restored', '已恢复上次未完成打包时切换的服务器地址', 'info'],
    ['settings:kept', '设置文件无法读取，已改用默认设置保存。原文件已原样保留为:\n/home/u/.config/ks-builder/settings.json.unreadable-20250102-030405', 'error'],
  ])('%s shows its message whole', (event, message, type) => {
    host.emit(event, message)
    expect(toastTexts()).toEqual([[message, type]])
  })
})
