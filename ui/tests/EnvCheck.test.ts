import { afterEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { freshPage, type FakeHost, type Stores } from './fakeHost'

const report = (overrides: Record<string, unknown> = {}) => ({
  os: 'windows',
  flutterPath: 'C:\\flutter\\bin\\flutter.bat',
  flutterVersion: '3.24.0',
  dartVersion: '3.5.0',
  keytool: '',
  androidSdk: '',
  xcode: '',
  xcodeInstalled: false,
  cocoapods: '',
  homebrew: '',
  git: 'C:\\Git\\cmd\\git.exe',
  visualStudio: '',
  errors: [],
  downloadSources: [
    { id: 'jdk', source: '清华大学开源软件镜像站 mirrors.tuna.tsinghua.edu.cn' },
    { id: 'flutter', source: 'Flutter 中国镜像 storage.flutter-io.cn' },
    { id: 'android', source: 'Google 官方地址 dl.google.com，国内网络可能较慢' },
    { id: 'git', source: 'winget，安装包来自 GitHub' },
    { id: 'vs', source: 'winget，安装包来自微软' },
  ],
  ...overrides,
})

describe('Project page environment section', () => {
  let host: FakeHost
  let s: Stores
  let wrapper: VueWrapper

  async function open(env: ReturnType<typeof report> | null) {
    ;({ host, s } = await freshPage())
    host.reply('start_setup', null)
    host.reply('cancel_build', null)
    host.reply('check_env', () => report({ keytool: 'C:\\jdk\\bin\\keytool.exe' }))
    s.appStore.env = env as never
    await s.wireEvents()
    const Page = (await import('../src/pages/ProjectPage.vue')).default
    wrapper = mount(Page, { attachTo: document.body })
  }

  const rowIds = () => wrapper.findAll('.env-row').map((r) => r.attributes('data-test'))
  const row = (id: string) => wrapper.find(`[data-test=env-${id}]`)
  const tag = (id: string) => row(id).find('[data-test=env-status]')

  afterEach(() => {
    wrapper.unmount()
    document.body.innerHTML = ''
    vi.useRealTimers()
  })

  it('shows no rows and no install button before the first report', async () => {
    await open(null)
    expect(wrapper.find('[data-test=env-card]').text()).toContain('检测中…')
    expect(rowIds()).toEqual([])
    expect(wrapper.find('[data-test=env-install]').exists()).toBe(false)
    expect(wrapper.find('[data-test=env-install-all]').exists()).toBe(false)
  })

  it('lists every Windows row with its value or why it is needed', async () => {
    await open(report())
    expect(rowIds()).toEqual(['env-flutter', 'env-jdk', 'env-android', 'env-git', 'env-vs'])
    expect(row('flutter').find('.env-value').text()).toBe('3.24.0（Dart 3.5.0）')
    expect(row('jdk').find('.env-value').text()).toBe('安卓打包、生成签名需要')
    expect(row('vs').find('.env-value').text()).toBe('Windows 打包需要（约 6GB）')
    expect(row('git').find('.mark').classes()).toContain('yes')
    expect(row('jdk').find('.mark').classes()).toContain('no')
    expect(wrapper.find('[data-test=env-install-all]').text()).toBe('一键安装缺失项（3）')
    expect(wrapper.findAll('[data-test=env-install]')).toHaveLength(3)
  })

  // Each missing component says where its download comes from: the Android
  // SDK from Google's own address, not a mirror.
  it('says per missing component where its download comes from', async () => {
    await open(report())
    const source = (id: string) => row(id).find('[data-test=env-source]')
    expect(['jdk', 'android', 'vs'].map((id) => source(id).text())).toEqual([
      '下载来源：清华大学开源软件镜像站 mirrors.tuna.tsinghua.edu.cn',
      '下载来源：Google 官方地址 dl.google.com，国内网络可能较慢',
      '下载来源：winget，安装包来自微软',
    ])
    expect(['flutter', 'git'].map((id) => source(id).exists())).toEqual([false, false])
    expect(wrapper.find('[data-test=env-card]').text()).not.toContain('国内镜像')
  })

  it('shows the Flutter path when no version is known and only three rows off Windows and Mac', async () => {
    await open(report({ os: 'linux', flutterVersion: '', keytool: '/k', androidSdk: '/sdk' }))
    expect(rowIds()).toEqual(['env-flutter', 'env-jdk', 'env-android'])
    expect(row('flutter').find('.env-value').text()).toBe('C:\\flutter\\bin\\flutter.bat')
    expect(wrapper.find('[data-test=env-install-all]').exists()).toBe(false)
    expect(wrapper.find('[data-test=env-source]').exists()).toBe(false)
  })

  it('shortens a long tool path in the middle, keeping the folder it is installed in', async () => {
    const keytool = 'D:\\dev-tools\\Program Files\\Eclipse Adoptium\\jdk-17.0.13.11-hotspot\\bin\\keytool.exe'
    const sdk = '/home/dev/.local/share/android/sdk-managers/Android/Sdk'
    await open(report({ os: 'linux', flutterVersion: '', keytool, androidSdk: sdk }))
    const shown = (id: string) => {
      const path = row(id).find('[data-test=path-text]')
      return [path.attributes('title'), path.find('.path-tail').text()]
    }
    expect(shown('jdk')).toEqual([keytool, 'jdk-17.0.13.11-hotspot\\bin\\keytool.exe'])
    expect(shown('android')).toEqual([sdk, 'Android/Sdk'])
    expect(shown('flutter')).toEqual(['C:\\flutter\\bin\\flutter.bat', 'C:\\flutter\\bin\\flutter.bat'])
  })

  it('shows the Mac rows with their own texts', async () => {
    await open(report({ os: 'macos', xcodeInstalled: true }))
    expect(rowIds()).toEqual(['env-flutter', 'env-jdk', 'env-android', 'env-xcode', 'env-cocoapods'])
    expect(row('xcode').find('.env-value').text()).toBe('已下载，还需要配置一下')
    expect(row('xcode').find('[data-test=env-install]').text()).toBe('配置')
    expect(row('cocoapods').find('.env-value').text()).toBe('iOS / macOS 打包需要（会先装 Homebrew）')
  })

  it('installs everything missing, queued until each item reports, with a live log and a stop button', async () => {
    await open(report())
    await wrapper.find('[data-test=env-install-all]').trigger('click')
    await flushPromises()
    expect(host.callsOf('start_setup')[0].args).toEqual({ items: ['jdk', 'android', 'vs'] })
    expect(['jdk', 'android', 'vs'].map((id) => tag(id).text())).toEqual(['排队中', '排队中', '排队中'])
    expect(row('flutter').find('[data-test=env-status]').exists()).toBe(false)
    expect(wrapper.find<HTMLButtonElement>('[data-test=env-recheck]').element.disabled).toBe(true)

    vi.useFakeTimers()
    host.emit('setup:item', { item: 'jdk', status: 'running', message: '' })
    host.emit('setup:log', { line: '下载进度 40%', level: 'progress' })
    host.emit('setup:item', { item: 'android', status: 'failed', message: '需要先安装 JDK' })
    vi.advanceTimersByTime(200)
    await flushPromises()
    expect(tag('jdk').text()).toBe('安装中')
    expect(tag('jdk').find('.spin').exists()).toBe(true)
    expect(tag('android').text()).toBe('失败')
    expect(row('android').find('[data-test=env-note]').text()).toBe('需要先安装 JDK')
    expect(row('android').find('[data-test=env-note]').classes()).toContain('failed')
    expect(wrapper.find('[data-test=setup-log]').text()).toContain('下载进度 40%')
    expect(wrapper.find('[data-test=ai-doctor-slot]').exists()).toBe(false)

    await wrapper.find('[data-test=setup-stop]').trigger('click')
    expect(host.callsOf('cancel_build')).toHaveLength(1)
    vi.useRealTimers()

    host.emit('setup:done', false)
    await flushPromises()
    expect(s.setupStore.running).toBe(false)
    expect(row('jdk').find('.mark').classes()).toContain('yes')
    expect(wrapper.find('[data-test=setup-stop]').exists()).toBe(false)
    expect(wrapper.find('[data-test=ai-doctor-slot]').exists()).toBe(true)
  })

  // A re-check replaces the results of the installation before it: the tags,
  // the failure messages and the AI doctor panel that read them go.
  it('drops earlier installation results when a re-check finds the tools', async () => {
    await open(report())
    await wrapper.find('[data-test=env-install-all]').trigger('click')
    await flushPromises()
    host.emit('setup:item', { item: 'jdk', status: 'failed', message: '下载失败，请检查网络后重试' })
    host.emit('setup:item', { item: 'android', status: 'success', message: '' })
    host.reply('check_env', () => report())
    host.emit('setup:done', false)
    await flushPromises()
    expect(row('jdk').find('[data-test=env-note]').text()).toBe('下载失败，请检查网络后重试')
    expect(wrapper.find('[data-test=ai-doctor-slot]').exists()).toBe(true)

    host.reply('check_env', () => report({ keytool: 'C:\\jdk\\bin\\keytool.exe', androidSdk: 'C:\\sdk' }))
    await wrapper.find('[data-test=env-recheck]').trigger('click')
    await flushPromises()
    expect(wrapper.findAll('[data-test=env-status]')).toHaveLength(0)
    expect(wrapper.find('[data-test=env-note]').exists()).toBe(false)
    expect(wrapper.find('[data-test=ai-doctor-slot]').exists()).toBe(false)
    expect(row('jdk').find('.mark').classes()).toContain('yes')
    expect(row('vs').find('[data-test=env-install]').exists()).toBe(true)
  })

  it('tags only the row whose install button was pressed', async () => {
    await open(report())
    await row('jdk').find('[data-test=env-install]').trigger('click')
    await flushPromises()
    expect(host.callsOf('start_setup')[0].args).toEqual({ items: ['jdk'] })
    expect(tag('jdk').text()).toBe('排队中')
    const others = wrapper.findAll<HTMLButtonElement>('[data-test=env-install]')
    expect(others).toHaveLength(2)
    expect(others.every((b) => b.element.disabled)).toBe(true)
  })

  it('tells a queued item by its status, whatever text an installer sends', async () => {
    await open(report())
    await wrapper.find('[data-test=env-install-all]').trigger('click')
    await flushPromises()
    expect(tag('jdk').find('.spin').exists()).toBe(false)

    vi.useFakeTimers()
    host.emit('setup:item', { item: 'jdk', status: 'running', message: '等待中' })
    vi.advanceTimersByTime(200)
    await flushPromises()
    expect(tag('jdk').text()).toBe('安装中')
    expect(tag('jdk').find('.spin').exists()).toBe(true)
    expect(tag('android').text()).toBe('排队中')
    expect(tag('android').find('.spin').exists()).toBe(false)
  })

  it('answers a failed check with its message', async () => {
    await open(null)
    host.fail('check_env', '环境检测失败: boom')
    await wrapper.find('[data-test=env-recheck]').trigger('click')
    await flushPromises()
    expect(wrapper.find('[data-test=env-error]').text()).toBe('环境检测失败: boom')
    expect(s.toastStore.toasts.map((t) => t.text)).toContain('环境检测失败: boom')

    host.reply('check_env', () => report())
    await wrapper.find('[data-test=env-recheck]').trigger('click')
    await flushPromises()
    expect(wrapper.find('[data-test=env-error]').exists()).toBe(false)
    expect(rowIds()).toHaveLength(5)
  })
})
