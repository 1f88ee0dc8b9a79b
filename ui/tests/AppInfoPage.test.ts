import { describe, expect, it } from 'vitest'
import { glyphs } from '../src/components/glyphs'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { freshPage, type FakeHost, type Stores, usePageLifecycle } from './fakeHost'
import { androidInfo, iosInfo, macosInfo, projectInfo, windowsInfo } from './records'
import type { ProjectInfo } from '../src/stores/types'
import {
  appleBundleId,
  buildUpdate,
  bumpBuildNumber,
  differingPlacesNote,
  projectValues,
  type ConfigForm,
} from '../src/pages/AppInfoPage.model'

const fullProject = (overrides: Partial<ProjectInfo> = {}) =>
  projectInfo({
    path: '/work/shop',
    pubName: 'shop',
    appName: 'Shop',
    versionName: '1.2.0',
    buildNumber: '7',
    platforms: ['android', 'ios', 'macos', 'windows'],
    android: androidInfo({ applicationId: 'com.example.my_shop', namespace: 'com.example.ns', label: 'Shop' }),
    ios: iosInfo({ bundleId: 'com.example.shop', displayName: 'Shop' }),
    macos: macosInfo({ bundleId: 'com.example.shop', productName: 'Shop' }),
    windows: windowsInfo({ binaryName: 'shop', windowTitle: 'Shop', productName: 'Shop', companyName: 'Example', copyright: '© Win' }),
    ...overrides,
  })

const values = projectValues(fullProject())
const empty: ConfigForm = {
  appName: '',
  versionName: '',
  buildNumber: '',
  androidApplicationId: '',
  iosBundleId: '',
  iosTeamId: '',
  macosBundleId: '',
  windowsBinaryName: '',
  companyName: '',
  copyright: '',
}

describe('the update a save sends', () => {
  it.each([
    ['nothing changed', {}, {}],
    ['only the build number', { buildNumber: '8' }, { versionName: '1.2.0', buildNumber: '8' }],
    ['only the version', { versionName: '1.3.0' }, { versionName: '1.3.0', buildNumber: '7' }],
    ['blanks around a value', { appName: ' Shop ' }, { appName: 'Shop' }],
    ['an emptied field', { companyName: '' }, {}],
    ['a new team id as typed', { iosTeamId: 'abc' }, { iosTeamId: 'abc' }],
  ])('%s', (_name, edits, sent) => {
    expect(buildUpdate({ ...values, ...edits }, values)).toEqual({ ...empty, ...sent })
  })

  it('takes the macOS copyright first, else the Windows one', () => {
    expect(values.copyright).toBe('© Win')
    const mac = fullProject({ macos: macosInfo({ bundleId: 'a.b', copyright: '© Mac' }) })
    expect(projectValues(mac).copyright).toBe('© Mac')
  })

  it.each([
    ['41', '42'],
    ['', '1'],
    ['abc', '1'],
    ['7b', '8'],
    ['99999999999999999999', '100000000000000000000'],
  ])('+1 turns %j into %j', (before, after) => {
    expect(bumpBuildNumber(before)).toBe(after)
  })

  it('turns an Android id into an Apple one', () => {
    expect(appleBundleId(' com.my_company.app ')).toBe('com.my-company.app')
  })
})

// share_app: the Android label differs from the name the other platforms hold.
const sharePlaces = [
  { field: 'appName', place: '安卓应用名', value: 'Share App' },
  { field: 'appName', place: 'iOS 显示名称', value: 'Share App' },
  { field: 'appName', place: 'macOS 应用名', value: 'share_app' },
  { field: 'appName', place: 'Windows 窗口标题', value: 'share_app' },
  { field: 'appName', place: 'Windows 产品名（ProductName、FileDescription）', value: 'share' },
  { field: 'copyright', place: 'macOS 版权', value: 'Copyright © 2024 com.example. All rights reserved.' },
  { field: 'copyright', place: 'Windows 版权', value: 'Copyright (C) 2024 com.example. All rights reserved.' },
  { field: 'windowsBinaryName', place: 'Windows 可执行文件名', value: 'share_app' },
  { field: 'windowsBinaryName', place: 'Windows 文件信息', value: 'share_app' },
]

describe('the places a save of a fanned-out field replaces', () => {
  const project = fullProject({ fieldPlaces: sharePlaces })
  it.each([
    [
      'appName',
      'Share App',
      'macOS 应用名、Windows 窗口标题现在是 share_app；Windows 产品名（ProductName、FileDescription）现在是 share，保存后一并改为新名称',
    ],
    [
      'copyright',
      'Copyright © 2024 com.example. All rights reserved.',
      'Windows 版权现在是 Copyright (C) 2024 com.example. All rights reserved.，保存后一并改为新的版权信息',
    ],
    ['windowsBinaryName', 'share_app', ''],
    ['windowsBinaryName', 'share_tool', 'Windows 可执行文件名、Windows 文件信息现在是 share_app，保存后一并改为新文件名'],
  ] as const)('%s shown as %j', (field, shown, note) => {
    expect(differingPlacesNote(project, field, shown)).toBe(note)
  })

  it('says nothing when every place agrees or there are none', () => {
    expect(differingPlacesNote(fullProject(), 'appName', 'Shop')).toBe('')
    const agreeing = fullProject({ fieldPlaces: sharePlaces.filter((p) => p.value === 'share_app') })
    expect(differingPlacesNote(agreeing, 'appName', 'share_app')).toBe('')
  })
})

describe('AppInfo page', () => {
  let host: FakeHost
  let s: Stores
  let wrapper: VueWrapper

  async function open(project = fullProject()) {
    ;({ host, s } = await freshPage())
    s.appStore.project = project
    const Page = (await import('../src/pages/AppInfoPage.vue')).default
    wrapper = mount(Page, { attachTo: document.body })
  }
  const input = (field: string) => wrapper.find(`[data-test=${field}]`)
  const toasts = () => s.toastStore.toasts.map((t) => [t.text, t.type])

  usePageLifecycle(() => wrapper.unmount())

  it('saves the changed fields, reloads and lists the changes', async () => {
    await open()
    const saved = fullProject({ appName: 'Shop Pro', versionName: '2.0.0' })
    // A file whose name comes from the build settings is listed but not counted.
    host.reply('save_project_config', [
      { text: '版本号 → pubspec.yaml', kept: false },
      { text: '安卓应用名 → android/app/src/main/AndroidManifest.xml', kept: false },
      { text: 'iOS 显示名 → ios/Runner/Info.plist（未修改：名称来自构建设置）', kept: true },
    ])
    host.reply('load_project', saved)
    expect(wrapper.find('[data-test=save]').attributes('disabled')).toBeDefined()

    await input('appName').setValue('Shop Pro')
    await input('versionName').setValue('2.0.0')
    await wrapper.find('[data-test=save]').trigger('click')
    await flushPromises()

    expect(host.callsOf('save_project_config')[0].args).toEqual({
      path: '/work/shop',
      update: { ...empty, appName: 'Shop Pro', versionName: '2.0.0', buildNumber: '7' },
    })
    expect(host.callsOf('load_project')[0].args).toEqual({ path: '/work/shop' })
    expect(s.appStore.project).toEqual(saved)
    expect(toasts()).toEqual([['已保存，修改了 2 处', 'ok']])
    expect(wrapper.find('[data-test=changes]').text()).toContain('版本号 → pubspec.yaml')
    expect(wrapper.find('[data-test=changes]').text()).toContain('（未修改：名称来自构建设置）')
    expect(wrapper.find('[data-test=save]').attributes('disabled')).toBeDefined()
  })

  it('keeps the input and shows the message when the back end refuses a value', async () => {
    await open()
    host.fail('save_project_config', 'Team ID 应为 10 位大写字母或数字')
    await input('iosTeamId').setValue('abc')
    await wrapper.find('[data-test=save]').trigger('click')
    await flushPromises()
    expect(toasts()).toEqual([['Team ID 应为 10 位大写字母或数字', 'error']])
    expect((input('iosTeamId').element as HTMLInputElement).value).toBe('abc')
    expect(host.callsOf('load_project')).toHaveLength(0)
    expect(wrapper.find('[data-test=changes]').exists()).toBe(false)
  })

  // An empty text means "leave as it is" to the back end: a cleared field is
  // refused here rather than answered with "nothing to change".
  it('refuses to save a field the user emptied, naming it', async () => {
    await open()
    host.reply('save_project_config', [])
    await input('appName').setValue('  ')
    await input('companyName').setValue('')
    await wrapper.find('[data-test=save]').trigger('click')
    await flushPromises()
    expect(toasts()).toEqual([['应用名称、公司名称不能为空，请填写后再保存（或点「还原」恢复原来的值）', 'error']])
    expect(host.callsOf('save_project_config')).toHaveLength(0)
    expect((input('appName').element as HTMLInputElement).value).toBe('  ')
  })

  it('reports a save that changed nothing', async () => {
    await open()
    host.reply('save_project_config', [])
    host.reply('load_project', fullProject())
    await input('appName').setValue('Shop ')
    await wrapper.find('[data-test=save]').trigger('click')
    await flushPromises()
    expect(toasts()).toEqual([['没有需要修改的内容', 'ok']])
  })

  it('reverts, bumps the build number and syncs the Android id to the Apple ids', async () => {
    await open()
    await input('appName').setValue('Other')
    await wrapper.find('[data-test=revert]').trigger('click')
    expect((input('appName').element as HTMLInputElement).value).toBe('Shop')

    await wrapper.find('[data-test=bump]').trigger('click')
    expect((input('buildNumber').element as HTMLInputElement).value).toBe('8')

    await wrapper.find('[data-test=sync]').trigger('click')
    expect((input('iosBundleId').element as HTMLInputElement).value).toBe('com.example.my-shop')
    expect((input('macosBundleId').element as HTMLInputElement).value).toBe('com.example.my-shop')
    expect(toasts()).toEqual([['已同步到 iOS / macOS（下划线已替换为 -）', 'info']])

    await input('androidApplicationId').setValue('  ')
    await wrapper.find('[data-test=sync]').trigger('click')
    expect(toasts()[1]).toEqual(['请先填写安卓包名', 'info'])
  })

  it('shows only the cards of the platform folders present', async () => {
    await open(fullProject({ platforms: ['android', 'ios'], macos: null, windows: null }))
    expect(wrapper.find('[data-test=android-card]').exists()).toBe(true)
    expect(wrapper.find('[data-test=ios-card]').exists()).toBe(true)
    expect(wrapper.find('[data-test=macos-card]').exists()).toBe(false)
    expect(wrapper.find('[data-test=windows-card]').exists()).toBe(false)
    expect((wrapper.find('[data-test=namespace]').element as HTMLInputElement).value).toBe('com.example.ns')
    await wrapper.find('[data-test=sync]').trigger('click')
    expect((input('iosBundleId').element as HTMLInputElement).value).toBe('com.example.my-shop')
  })

  it('shows under each fanned-out field the places a save would replace', async () => {
    const macos = macosInfo({ bundleId: 'com.example.share', copyright: sharePlaces[5].value })
    const windows = windowsInfo({ binaryName: 'share_app', windowTitle: 'share_app', copyright: sharePlaces[6].value })
    await open(fullProject({ appName: 'Share App', macos, windows, fieldPlaces: sharePlaces }))
    const note = (field: string) => wrapper.find(`[data-test=places-${field}]`)
    expect(note('appName').text()).toBe(
      'macOS 应用名、Windows 窗口标题现在是 share_app；Windows 产品名（ProductName、FileDescription）现在是 share，保存后一并改为新名称',
    )
    expect(note('copyright').text()).toBe(
      'Windows 版权现在是 Copyright (C) 2024 com.example. All rights reserved.，保存后一并改为新的版权信息',
    )
    expect(note('windowsBinaryName').exists()).toBe(false)
    // The field's own hint names every place the save writes the name into.
    expect(wrapper.find('[data-test=appName]').element.parentElement!.textContent).toContain(
      '同步到安卓应用名、iOS 显示名称、macOS 应用名、Windows 窗口标题、Windows 产品名（ProductName、FileDescription）',
    )
  })

  // A flavoured app: Android and iOS take the name from the build settings.
  it('says before a save which names it keeps, and marks them after it as unchanged', async () => {
    const namesFromBuildSettings = [
      { field: 'appName', place: '安卓应用名', value: '${appName}' },
      { field: 'appName', place: 'iOS 显示名称', value: '$(FLAVOR_APP_NAME)' },
    ]
    const places = sharePlaces.filter((p) => p.field === 'appName' && !p.place.startsWith('安卓') && !p.place.startsWith('iOS'))
    const flavoured = fullProject({ appName: 'share_app', fieldPlaces: places, namesFromBuildSettings })
    await open(flavoured)
    expect(wrapper.find('[data-test=kept-appName]').text()).toBe(
      '安卓应用名（${appName}）、iOS 显示名称（$(FLAVOR_APP_NAME)）的名称来自构建设置，保存不会修改，请在各自的构建配置里改',
    )
    expect(wrapper.find('[data-test=appName]').element.parentElement!.textContent).toContain(
      '同步到macOS 应用名、Windows 窗口标题、Windows 产品名（ProductName、FileDescription）',
    )

    host.reply('save_project_config', [
      { text: '安卓应用名 → android/app/src/main/AndroidManifest.xml（未修改：名称来自构建设置）', kept: true },
      { text: 'macOS 应用名 → macos/Runner/Configs/AppInfo.xcconfig', kept: false },
    ])
    host.reply('load_project', flavoured)
    await input('appName').setValue('Share')
    await wrapper.find('[data-test=save]').trigger('click')
    await flushPromises()
    const marks = wrapper.findAll('[data-test=change-line]').map((line) => [
      line.attributes('data-mark'),
      line.find('svg path').attributes('d') === glyphs.check,
    ])
    expect(marks).toEqual([
      ['unchanged', false],
      ['done', true],
    ])
    expect(toasts()).toEqual([['已保存，修改了 1 处', 'ok']])
  })

  it('offers no sync without an Apple folder', async () => {
    await open(fullProject({ platforms: ['android'], ios: null, macos: null }))
    expect(wrapper.find('[data-test=sync]').exists()).toBe(false)
  })
})
