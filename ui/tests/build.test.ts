import { describe, expect, it, vi } from 'vitest'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { freshPage, type FakeHost, type Stores, usePageLifecycle } from './fakeHost'
import { androidInfo, androidSigning, envReport, iosInfo, projectInfo, settingsRecord } from './records'
import type { ProjectInfo, Settings } from '../src/stores/types'
import { bumpNumber, isErrorLine, toggleTarget } from '../src/pages/Build.model'

const project = (overrides: Partial<ProjectInfo> = {}) =>
  projectInfo({
    path: '/work/shop',
    pubName: 'shop',
    appName: 'Shop',
    versionName: '1.4.0',
    buildNumber: '12',
    platforms: ['android', 'ios', 'macos', 'windows'],
    android: androidInfo({ applicationId: 'com.shop', signing: androidSigning({ gradlePatched: true, storeFileExists: true }) }),
    ios: iosInfo({ bundleId: 'com.shop', displayName: 'Shop', teamId: 'TEAM1' }),
    ...overrides,
  })

const settings = (projectPrefs: Settings['projectPrefs'] = {}, extra: Partial<Settings> = {}) =>
  settingsRecord({ projectPrefs, ...extra })

const env = (os: string, missing: ('flutter' | 'jdk' | 'android' | 'vs')[] = []) => {
  const report = envReport({
    os,
    flutterPath: '/sdk/flutter',
    flutterVersion: '3.24.0',
    dartVersion: '3.5.0',
    keytool: '/jdk/keytool',
    androidSdk: '/sdk/android',
    git: '/usr/bin/git',
    visualStudio: 'VS 2022',
  })
  const fields = { flutter: 'flutterPath', jdk: 'keytool', android: 'androidSdk', vs: 'visualStudio' } as const
  for (const item of missing) report[fields[item]] = ''
  return report
}

describe('build page rules', () => {
  it.each([
    ['', '1'],
    ['41', '42'],
    [' 7 ', '8'],
    ['abc', '1'],
  ])('"+1" on %j gives %j', (text, next) => {
    expect(bumpNumber(text)).toBe(next)
  })

  it('toggles a target off, or on at the end', () => {
    expect(toggleTarget(['windows', 'apk'], 'windows')).toEqual(['apk'])
    expect(toggleTarget(['windows'], 'apk')).toEqual(['windows', 'apk'])
  })

  it.each([
    [{ line: 'x', level: 'warn' }, true],
    [{ line: 'x', level: 'error' }, true],
    [{ line: 'Gradle task FAILED', level: 'info' }, true],
    [{ line: 'java.lang.Exception: x', level: 'stderr' }, true],
    [{ line: '打包失败', level: 'info' }, true],
    [{ line: 'compiling', level: 'stderr' }, false],
  ])('keeps %j under "只看错误": %s', (record, kept) => {
    expect(isErrorLine(record as never)).toBe(kept)
  })
})

describe('Build page', () => {
  let host: FakeHost
  let s: Stores
  let wrapper: VueWrapper

  async function open(info = project(), prefs: Settings['projectPrefs'] = {}, extra: Partial<Settings> = {}) {
    ;({ host, s } = await freshPage())
    await s.wireEvents()
    s.appStore.project = info
    s.appStore.settings = settings(prefs, extra)
    s.appStore.page = 'build'
    host.reply('save_project_prefs', null)
    host.reply('start_build', null)
    host.reply('cancel_build', null)
    host.reply('check_env', env('windows'))
    const Page = (await import('../src/pages/Build.vue')).default
    wrapper = mount(Page, { attachTo: document.body })
  }

  const toasts = () => s.toastStore.toasts.map((t) => [t.text, t.type])
  const card = (id: string) => wrapper.find(`[data-test=target-${id}]`)
  const cardState = (id: string) => [card(id).classes('selected'), card(id).classes('disabled'), card(id).find('.muted').text()]

  usePageLifecycle(() => wrapper.unmount(), ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval', 'Date'])

  it('enables every card with a folder until the report arrives, then applies the host rules', async () => {
    await open(project(), { '/work/shop': { build: { targets: ['macos', 'apk'] } } })
    expect(cardState('macos')).toEqual([true, false, '.app → DMG 安装包'])
    s.appStore.env = env('windows')
    await flushPromises()
    expect(cardState('macos')).toEqual([false, true, '需要在 Mac 上打包'])
    expect(cardState('ipa')).toEqual([false, true, '需在「设置 → 远程 Mac」里配置一台 Mac'])
    expect(cardState('apk')).toEqual([true, false, '直接安装 / 国内应用市场'])
    s.appStore.settings.remote = { host: 'mac.local', user: 'dev', port: 22 }
    await flushPromises()
    expect(cardState('ipa')).toEqual([false, false, '通过远程 Mac 打包'])
  })

  // The shell keeps each project's page while another project is open.
  it('keeps its ticks while another project without their folders is open', async () => {
    const remote = { host: 'mac.local', user: 'dev', port: 22 }
    await open(project(), { '/work/shop': { build: { targets: ['apk', 'ipa'] } } }, { remote })
    s.appStore.env = env('windows')
    s.appStore.project = project({ path: '/work/monorepo', platforms: [] })
    await flushPromises()
    s.appStore.project = project()
    await flushPromises()
    expect([cardState('apk'), cardState('ipa')]).toEqual([
      [true, false, '直接安装 / 国内应用市场'],
      [true, false, '通过远程 Mac 打包'],
    ])
    expect(host.callsOf('save_project_prefs')).toEqual([])
  })

  it('keeps the terms of the card texts on one line', async () => {
    await open()
    s.appStore.env = env('windows')
    await flushPromises()
    const terms = (id: string) => card(id).findAll('.term').map((term) => term.text())
    expect(terms('ipa')).toEqual(['设置 →', '远程 Mac', '台 Mac'])
    expect(terms('macos')).toEqual(['在 Mac 上'])
    expect(terms('apk')).toEqual(['国内应用市场'])
  })

  // What a release build of the chosen Android targets will do with the
  // project's signing: Gradle signs with the debug key when nothing is set
  // up, and fails when it is set up with a keystore that is not there.
  it.each([
    ['nothing set up', {}, 'unsigned', '安卓还没配置 release 签名，会用 debug 签名打包（不能上架）。'],
    ['the properties file missing', { gradlePatched: true }, 'signing-broken', '安卓 release 包会打包失败'],
    [
      'the properties file missing, the Gradle file then taking the debug key',
      { gradlePatched: true, debugFallback: true },
      'unsigned',
      '会用 debug 签名打包（不能上架）',
    ],
    [
      'the keystore missing, with the debug key only for a missing properties file',
      { gradlePatched: true, debugFallback: true, keyProperties: true, storeFile: '/gone.jks' },
      'signing-broken',
      '安卓 release 包会打包失败',
    ],
    [
      'the keystore missing',
      { gradlePatched: true, keyProperties: true, storeFile: '/gone.jks' },
      'signing-broken',
      '安卓 release 包会打包失败',
    ],
    ['set up', { gradlePatched: true, keyProperties: true, storeFile: '/k.jks', storeFileExists: true }, null, ''],
  ])('says what the Android signing does to the build: %s', async (_case, signing, shown, text) => {
    const info = project({ android: androidInfo({ applicationId: 'com.shop', signing: androidSigning(signing) }) })
    await open(info, { '/work/shop': { build: { targets: ['apk'] } } })
    const notices = ['unsigned', 'signing-broken'].filter((test) => wrapper.find(`[data-test=${test}]`).exists())
    expect(notices).toEqual(shown ? [shown] : [])
    if (shown) expect(wrapper.find(`[data-test=${shown}]`).text()).toContain(text)
    await card('apk').trigger('click')
    expect(['unsigned', 'signing-broken'].filter((test) => wrapper.find(`[data-test=${test}]`).exists())).toEqual([])
  })

  it('names a missing platform folder', async () => {
    await open(project({ platforms: ['android'] }))
    expect(cardState('ipa')).toEqual([false, true, '项目没有 ios 目录'])
  })

  it('sends the request in card order with every field, and keeps the selection order in the preferences', async () => {
    await open()
    s.appStore.env = env('windows')
    await card('windows').trigger('click')
    await card('apk').trigger('click')
    await wrapper.find('[data-test=bump]').trigger('click')
    expect(wrapper.find('[data-test=start]').text()).toBe('开始打包（2）')
    await wrapper.find('[data-test=start]').trigger('click')
    await flushPromises()
    const [call] = host.callsOf('start_build')
    expect(call.args.request).toEqual({
      projectPath: '/work/shop',
      targets: ['apk', 'windows'],
      clean: false,
      pubGet: true,
      splitPerAbi: false,
      obfuscate: false,
      flavor: '',
      buildName: '1.4.0',
      buildNumber: '13',
      dartDefines: '',
      extraArgs: '',
      iosExportMethod: 'app-store',
      iosNoCodesign: false,
      macDmg: true,
      winZip: true,
      outputDir: '/work/shop/dist',
      endpointChanges: [],
      restoreEndpoints: true,
      agreementVersion: '',
    })
    const saved = host.callsOf('save_project_prefs')[0].args.prefs as Record<string, { targets: string[] }>
    expect(saved.build.targets).toEqual(['windows', 'apk'])
    expect(s.buildStore.running).toBe(true)
  })

  it('follows the run: badges, elapsed time, artifacts, open folder, and the doctor only after a failure', async () => {
    await open()
    s.appStore.env = env('windows')
    await card('apk').trigger('click')
    await wrapper.find('[data-test=start]').trigger('click')
    await flushPromises()
    host.emit('build:task', { target: 'apk', status: 'running', durationMs: 0, message: '' })
    vi.advanceTimersByTime(3000)
    await flushPromises()
    expect(wrapper.find('[data-test=status-apk]').text()).toBe('打包中')
    expect(wrapper.find('[data-test=start]').text()).toBe('打包中 3秒')
    expect(wrapper.find('[data-test=stop]').exists()).toBe(true)
    host.emit('build:log', { line: 'FAILURE: Build failed', level: 'stderr' })
    host.emit('build:task', { target: 'apk', status: 'failed', durationMs: 65000, message: 'x' })
    const artifact = { target: 'apk', path: '/out/run/shop_1.4.0_12_arm64-v8a.apk', size: 2048 }
    host.emit('build:done', { success: false, cancelled: false, outputDir: '/out/run', artifacts: [artifact], durationMs: 66000 })
    vi.advanceTimersByTime(200)
    await flushPromises()
    expect(wrapper.find('[data-test=status-apk]').text()).toBe('失败 · 1分5秒')
    expect(wrapper.findAll('[data-test=artifact]').map((row) => row.find('.name').text())).toEqual([
      'shop_1.4.0_12_arm64-v8a.apk',
    ])
    expect(wrapper.find('[data-test=line-count]').text()).toBe('1 行')
    expect(wrapper.findComponent({ name: 'AiDoctor' }).exists()).toBe(true)
    await wrapper.find('[data-test=open-output]').trigger('click')
    await flushPromises()
    expect(host.opened).toEqual([{ action: 'openPath', target: '/out/run' }])
  })

  it('shows, top to bottom, the head, the targets, the notices, the options, the artifacts, the doctor and the console', async () => {
    await open()
    s.appStore.env = env('windows', ['jdk'])
    await card('apk').trigger('click')
    const artifact = { target: 'apk', path: '/out/run/shop_1.4.0_12.apk', size: 2048 }
    host.emit('build:done', { success: false, cancelled: false, outputDir: '/out/run', artifacts: [artifact], durationMs: 66000 })
    await flushPromises()
    const parts: [string, string][] = [
      ['.page-head', 'head'],
      ['.cards', 'targets'],
      ['.notice', 'notices'],
      ['[data-test=build-options]', 'options'],
      ['[data-test=artifacts]', 'artifacts'],
      ['[data-test=ai-doctor]', 'doctor'],
      ['.console', 'console'],
    ]
    const shown = Array.from((wrapper.element as HTMLElement).children).map(
      (child) => parts.find(([selector]) => child.matches(selector))?.[1] ?? child.className,
    )
    expect(shown.filter((part, i) => part !== shown[i - 1])).toEqual(parts.map(([, part]) => part))
  })

  it('locks the typed-in options while a build runs and frees them when it ends', async () => {
    await open(project(), { '/work/shop': { build: { targets: ['apk'], flavor: 'cn' } } })
    const fields = ['build-name', 'build-number', 'flavor', 'extra']
    const locked = () => fields.map((name) => wrapper.find(`input[data-test=${name}]`).attributes('disabled') !== undefined)
    expect(locked()).toEqual([false, false, false, false])
    await wrapper.find('[data-test=start]').trigger('click')
    await flushPromises()
    expect(locked()).toEqual([true, true, true, true])
    host.emit('build:done', { success: true, cancelled: false, outputDir: '/out/run', artifacts: [], durationMs: 1000 })
    await flushPromises()
    expect(locked()).toEqual([false, false, false, false])
  })

  it('stops a running build through cancel_build', async () => {
    await open()
    await card('apk').trigger('click')
    await wrapper.find('[data-test=start]').trigger('click')
    await flushPromises()
    await wrapper.find('[data-test=stop]').trigger('click')
    expect(host.callsOf('cancel_build')).toHaveLength(1)
  })

  it('installs what the targets lack before building, and stops when it is still missing', async () => {
    await open()
    s.appStore.env = env('windows', ['jdk', 'android'])
    host.reply('start_setup', null)
    host.reply('check_env', env('windows', ['android']))
    await card('apk').trigger('click')
    expect(wrapper.find('[data-test=start]').text()).toBe('安装环境并打包')
    expect(wrapper.find('[data-test=missing]').text()).toContain('JDK、Android SDK')
    await wrapper.find('[data-test=start]').trigger('click')
    await flushPromises()
    expect(host.callsOf('start_setup')[0].args.items).toEqual(['jdk', 'android'])
    host.emit('setup:done', false)
    await flushPromises()
    vi.advanceTimersByTime(10)
    await flushPromises()
    expect(toasts()).toContainEqual(['还缺少 Android SDK，请到「项目」页查看安装提示', 'error'])
    expect(host.callsOf('start_build')).toHaveLength(0)
    vi.advanceTimersByTime(100)
    await flushPromises()
    const consoleText = wrapper.find('[data-test=console]').text()
    expect(consoleText).toContain('打包没有开始：还缺少 Android SDK，自动安装没有成功。')
    expect(consoleText).toContain('「设置」→「Flutter SDK 路径」')
    expect(wrapper.find('[data-test=line-count]').text()).not.toBe('0 行')
  })

  it('names where the missing components come from, as the environment card does', async () => {
    await open()
    s.appStore.env = {
      ...env('windows', ['jdk', 'android']),
      downloadSources: [
        { id: 'jdk', source: '清华大学开源软件镜像站 mirrors.tuna.tsinghua.edu.cn' },
        { id: 'android', source: 'Google 官方地址 dl.google.com，国内网络可能较慢' },
      ],
    }
    await card('apk').trigger('click')
    const notice = wrapper.find('[data-test=missing]')
    expect(notice.findAll('[data-test=missing-source]').map((line) => line.text())).toEqual([
      'JDK 下载来源：清华大学开源软件镜像站 mirrors.tuna.tsinghua.edu.cn',
      'Android SDK 下载来源：Google 官方地址 dl.google.com，国内网络可能较慢',
    ])
    expect(notice.text()).not.toContain('国内镜像')
  })

  it('shows a refused start and goes back to idle', async () => {
    await open()
    host.fail('start_build', '已有打包或安装任务正在进行')
    await card('apk').trigger('click')
    await wrapper.find('[data-test=start]').trigger('click')
    await flushPromises()
    expect(toasts()).toContainEqual(['已有打包或安装任务正在进行', 'error'])
    expect(s.buildStore.running).toBe(false)
    expect(wrapper.find('[data-test=start]').text()).toBe('开始打包（1）')
  })

  it('turns a chosen preset into changes from a fresh scan', async () => {
    const presets = [{ name: '正式', values: { 'lib/env.dart#api': 'https://prod.example.com' } }]
    await open(project(), { '/work/shop': { endpoints: { presets }, build: { endpointPreset: '正式', targets: ['apk'] } } })
    host.reply('scan_endpoints', [{ file: 'lib/env.dart', line: 3, name: 'api', value: 'https://dev.example.com', kind: 'http' }])
    await wrapper.find('[data-test=start]').trigger('click')
    await flushPromises()
    const request = host.callsOf('start_build')[0].args.request as { endpointChanges: unknown[] }
    expect(request.endpointChanges).toEqual([
      { file: 'lib/env.dart', line: 3, old: 'https://dev.example.com', new: 'https://prod.example.com' },
    ])
  })
})
