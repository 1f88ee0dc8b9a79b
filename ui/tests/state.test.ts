import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { freshPage, type FakeHost, type Stores } from './fakeHost'
import { endpointFinding, projectInfo } from './records'

let host: FakeHost
let s: Stores

// Every test gets fresh stores, as a new page load would.
beforeEach(async () => {
  ;({ host, s } = await freshPage())
})

afterEach(() => vi.useRealTimers())

describe('errorText', () => {
  it.each([
    ['未找到 Flutter SDK', '未找到 Flutter SDK'],
    [new Error('boom'), 'boom'],
    [{ code: 1 }, '{"code":1}'],
    [42, '42'],
    [undefined, 'undefined'],
  ])('%o gives %s', (value, expected) => {
    expect(s.errorText(value)).toBe(expected)
  })
})

describe('formatting helpers', () => {
  it.each([
    [0, '0 B'],
    [1024, '1024 B'],
    [1536, '2 KB'],
    [2 ** 20, '1024 KB'],
    [12.3 * 2 ** 20, '12.3 MB'],
    [2 ** 30, '1024.0 MB'],
    [1.5 * 2 ** 30, '1.50 GB'],
  ])('formatSize(%d) is %s', (bytes, text) => expect(s.formatSize(bytes)).toBe(text))

  it.each([
    [0, '0秒'],
    [499, '0秒'],
    [59400, '59秒'],
    [59600, '1分0秒'],
    [125000, '2分5秒'],
  ])('formatDuration(%d) is %s', (ms, text) => expect(s.formatDuration(ms)).toBe(text))

  it.each([
    ['C:\\work\\demo\\', 'demo'],
    ['/home/u/proj', 'proj'],
    ['', ''],
    ['///', '///'],
  ])('baseName(%s) is %s', (path, name) => expect(s.baseName(path)).toBe(name))

  it.each([
    [['C:\\proj\\', 'android', 'app'], 'C:\\proj\\android\\app'],
    [['/home/u/proj/', '/android/', 'app'], '/home/u/proj/android/app'],
    [['C:\\proj', 'a/'], 'C:\\proj\\a'],
  ])('joinPath(%j) is %s', (parts, joined) => expect(s.joinPath(...parts)).toBe(joined))
})

describe('toasts', () => {
  it('numbers toasts from 1 and removes each after its own lifetime', () => {
    vi.useFakeTimers()
    s.toast('saved')
    s.toast('broken', 'error')
    vi.advanceTimersByTime(1000)
    s.toast('note', 'info')
    expect(s.toastStore.toasts.map((t) => [t.id, t.type])).toEqual([[1, 'ok'], [2, 'error'], [3, 'info']])

    vi.advanceTimersByTime(2000) // 3 s: the first ok toast goes
    expect(s.toastStore.toasts.map((t) => t.id)).toEqual([2, 3])
    vi.advanceTimersByTime(1000) // 4 s: the info toast (shown at 1 s) goes
    expect(s.toastStore.toasts.map((t) => t.id)).toEqual([2])
    vi.advanceTimersByTime(1999)
    expect(s.toastStore.toasts.map((t) => t.id)).toEqual([2])
    vi.advanceTimersByTime(1)
    expect(s.toastStore.toasts).toEqual([])
  })

  // However long the text: an error stays 6 s, any other toast 3 s.
  it.each([
    ['已复制', 'ok', 3000],
    ['没能写入文件', 'error', 6000],
    ['deepseek-chat：连接成功。我是 DeepSeek，很高兴为你服务，有什么可以帮你的吗？', 'ok', 3000],
    ['已打开命令行窗口，在里面输入一次 Mac 的登录密码', 'info', 3000],
    ['还缺少 JDK、Android SDK，请到「项目」页查看安装提示', 'error', 6000],
  ] as const)('"%s" (%s) stays %d ms', (text, type, lifetime) => {
    vi.useFakeTimers()
    s.toast(text, type)
    vi.advanceTimersByTime(lifetime - 1)
    expect(s.toastStore.toasts.map((t) => t.text)).toEqual([text])
    vi.advanceTimersByTime(1)
    expect(s.toastStore.toasts).toEqual([])
  })
})

describe('account and agreement', () => {
  it('keeps the last status and shows an error toast when the account query fails', async () => {
    host.reply('cloud_account', { loggedIn: true, user: null })
    await s.refreshAccount()
    host.fail('cloud_account', '读取失败')
    expect(await s.refreshAccount()).toEqual({ loggedIn: true, user: null })
    expect(s.accountStore.checking).toBe(false)
    expect(s.toastStore.toasts.map((t) => [t.text, t.type])).toEqual([['读取失败', 'error']])
  })

  it('signs out and takes the status the back end reports afterwards', async () => {
    host.reply('cloud_logout', null).reply('cloud_account', { loggedIn: false, user: null })
    s.accountStore.status = { loggedIn: true, user: { id: 1, name: 'a', phone: '', email: '' } }
    await s.logoutAccount()
    expect(s.accountStore.status).toEqual({ loggedIn: false, user: null })
  })

  it('ignores a failed agreement download', async () => {
    host.fail('cloud_agreement', '无法连接Kestrin网服务器，请检查网络后重试')
    await expect(s.loadAgreement()).resolves.toBeUndefined()
    expect(s.agreementStore.data).toBeNull()
    expect(s.toastStore.toasts).toEqual([])
  })

  it('stores the accepted version and reads it back on the next page load', async () => {
    s.acceptAgreement() // nothing loaded: nothing accepted
    expect(localStorage.getItem('ksb:agreementVersion')).toBeNull()

    host.reply('cloud_agreement', { title: '协议', content: '…', version: '2024-06' })
    await s.loadAgreement()
    s.acceptAgreement()
    expect(s.agreementStore.accepted).toBe('2024-06')
    expect(localStorage.getItem('ksb:agreementVersion')).toBe('2024-06')

    vi.resetModules()
    const reloaded = await import('../src/stores')
    expect(reloaded.agreementStore.accepted).toBe('2024-06')
  })
})

describe('project opening', () => {
  const project = (path: string) => projectInfo({ path, appName: 'Demo', versionName: '1.0.0', buildNumber: '1' })

  it('opens a project, reloads the settings and forgets the last build', async () => {
    host.reply('load_project', ({ path }: { path: string }) => project(path))
    host.reply('get_settings', { ...s.appStore.settings, recentProjects: ['/p/a'] })
    s.buildStore.finished = { success: true, cancelled: false, durationMs: 5 }
    expect(await s.openProject('/p/a')).toBe(true)
    expect(s.appStore.project?.path).toBe('/p/a')
    expect(s.appStore.settings.recentProjects).toEqual(['/p/a'])
    expect(s.buildStore.finished).toBeNull()
    expect(s.appStore.loadingProject).toBe(false)
  })

  it('keeps the open project and reports the failure', async () => {
    s.appStore.project = project('/p/a')
    host.fail('load_project', '所选目录不是 Flutter 项目（未找到 pubspec.yaml）')
    expect(await s.openProject('/p/empty')).toBe(false)
    expect(s.appStore.project.path).toBe('/p/a')
    expect(s.toastStore.toasts.map((t) => t.text)).toEqual(['所选目录不是 Flutter 项目（未找到 pubspec.yaml）'])
    expect(s.appStore.loadingProject).toBe(false)
  })
})

describe('per-project preferences', () => {
  beforeEach(() => {
    s.appStore.project = projectInfo({ path: '/p/a', appName: 'A', versionName: '1', buildNumber: '' })
    s.appStore.settings.projectPrefs = { '/p/a': { icons: { background: '#000000' }, build: { targets: ['apk'] } } }
  })

  it('merges the stored entry one level deep over the defaults', () => {
    expect(s.getPrefs('icons', { platforms: [], background: '#ffffff' })).toEqual({ platforms: [], background: '#000000' })
    expect(s.getPrefs('endpoints', { presets: [] })).toEqual({ presets: [] })
    s.appStore.project = null
    expect(s.getPrefs('icons', { platforms: [], background: '#ffffff' })).toEqual({ platforms: [], background: '#ffffff' })
  })

  it('sends the whole per-project object and keeps the other pages entries', async () => {
    host.reply('save_project_prefs', null)
    await s.savePrefs('icons', { background: '#123456' })
    const whole = { icons: { background: '#123456' }, build: { targets: ['apk'] } }
    expect(s.appStore.settings.projectPrefs['/p/a']).toEqual(whole)
    expect(host.callsOf('save_project_prefs')).toEqual([{ cmd: 'save_project_prefs', args: { path: '/p/a', prefs: whole } }])
  })

  it('puts the entry back when storing fails', async () => {
    host.fail('save_project_prefs', '写入失败')
    await expect(s.savePrefs('icons', { background: '#123456' })).rejects.toBe('写入失败')
    expect(s.appStore.settings.projectPrefs['/p/a']).toEqual({ icons: { background: '#000000' }, build: { targets: ['apk'] } })
  })

  it('does nothing without an open project', async () => {
    s.appStore.project = null
    await s.savePrefs('icons', {})
    expect(host.calls).toEqual([])
  })
})

describe('endpoint presets', () => {
  const finding = (file: string, line: number, name: string, value = 'http://old') =>
    endpointFinding({ file, line, name, value })

  it('numbers repeated keys in file and line order, whatever the scan order', () => {
    const late = finding('lib/a.dart', 9, 'baseUrl')
    const early = finding('lib/a.dart', 3, 'baseUrl')
    const unnamed = finding('lib/a.dart', 12, '')
    const keys = s.endpointKeys([late, unnamed, early])
    expect([keys.get(early), keys.get(late), keys.get(unnamed)]).toEqual([
      'lib/a.dart#baseUrl',
      'lib/a.dart#baseUrl#2',
      'lib/a.dart:12',
    ])
  })

  it('changes only findings whose preset value is set and different', () => {
    const findings = [
      finding('lib/a.dart', 3, 'baseUrl'),
      finding('lib/a.dart', 9, 'baseUrl'),
      finding('lib/b.dart', 1, 'cdn', 'http://same'),
      finding('lib/c.dart', 4, ''),
    ]
    const preset = {
      name: 'prod',
      values: {
        'lib/a.dart#baseUrl': 'https://api',
        'lib/a.dart#baseUrl#2': '',
        'lib/b.dart#cdn': 'http://same',
        'lib/gone.dart#x': 'https://nowhere',
      },
    }
    expect(s.presetChanges(findings, preset)).toEqual([{ file: 'lib/a.dart', line: 3, old: 'http://old', new: 'https://api' }])
  })
})
