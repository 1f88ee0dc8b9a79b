import { afterEach, describe, expect, it } from 'vitest'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { freshPage, type FakeHost, type Stores } from './fakeHost'
import { androidInfo, androidSigning, iosInfo, projectInfo, settingsRecord } from './records'
import type { ProjectInfo } from '../src/stores/types'

const settings = (recentProjects: string[] = []) => settingsRecord({ recentProjects })

const projectAt = (path: string, overrides: Partial<ProjectInfo> = {}) =>
  projectInfo({
    path,
    pubName: 'shop',
    appName: '商店',
    versionName: '1.0.0',
    buildNumber: '3',
    platforms: ['android', 'ios', 'web', 'fuchsia'],
    android: androidInfo({
      applicationId: 'com.example.shop',
      signing: androidSigning({ keyProperties: true, gradlePatched: true, storeFileExists: true, keyAlias: 'upload' }),
    }),
    ios: iosInfo({ bundleId: 'com.example.shopIos' }),
    ...overrides,
  })

describe('Project page', () => {
  let host: FakeHost
  let s: Stores
  let wrapper: VueWrapper

  async function open(recent: string[] = []) {
    ;({ host, s } = await freshPage())
    host.reply('get_settings', () => settings(recent))
    host.reply('load_project', ({ path }: { path: string }) => projectAt(path))
    s.appStore.settings = settings(recent)
    const Page = (await import('../src/pages/ProjectPage.vue')).default
    wrapper = mount(Page, { attachTo: document.body })
  }

  afterEach(() => {
    wrapper.unmount()
    document.body.innerHTML = ''
  })

  it('opens a project chosen with the folder picker and shows its identity', async () => {
    await open()
    expect(wrapper.find('[data-test=choose]').text()).toContain('点击选择项目目录')
    expect(wrapper.text()).toContain('还没有打开过项目')

    host.dialogAnswers.push('/work/shop')
    await wrapper.find('[data-test=choose]').trigger('click')
    await flushPromises()

    expect(host.dialogs[0]).toEqual({ kind: 'open', options: { directory: true, title: '选择 Flutter 项目目录' } })
    expect(host.callsOf('load_project')[0].args).toEqual({ path: '/work/shop' })
    const card = wrapper.find('[data-test=project-card]')
    expect(card.find('[data-test=app-name]').text()).toBe('商店')
    expect(card.find('[data-test=version]').text()).toBe('v1.0.0+3')
    expect(card.find('.tile').text()).toBe('商')
    expect(card.findAll('.tag').map((t) => t.text())).toEqual(['v1.0.0+3', 'Android', 'iOS', 'Web', 'fuchsia', '已配置 · upload'])
    expect(card.find('[data-test=android-id]').text()).toBe('com.example.shop')
    expect(card.find('[data-test=ios-id]').text()).toBe('com.example.shopIos')
    expect(wrapper.find('[data-test=choose]').text()).toContain('切换项目')
  })

  it('does nothing when the picker is cancelled', async () => {
    await open()
    await wrapper.find('[data-test=choose]').trigger('click')
    await flushPromises()
    expect(host.callsOf('load_project')).toHaveLength(0)
  })

  it('shows the icon, an empty build number and unconfigured signing as they are', async () => {
    await open()
    s.appStore.project = projectAt('/p', {
      icon: 'data:image/png;base64,AAAA',
      buildNumber: '',
      android: androidInfo({ applicationId: 'a.b', signing: androidSigning({ keyAlias: 'k' }) }),
      ios: null,
    })
    await flushPromises()
    const card = wrapper.find('[data-test=project-card]')
    expect(card.find('img.project-icon').attributes('src')).toBe('data:image/png;base64,AAAA')
    expect(card.find('[data-test=version]').text()).toBe('v1.0.0+')
    expect(card.find('[data-test=signing-state]').text()).toBe('未配置（release 包会使用 debug 签名）')
    expect(card.find('[data-test=ios-id]').exists()).toBe(false)
  })

  // A pubspec without a version line builds as 1.0.0+1, which the record
  // then holds like any other version (a pub workspace's root has none).
  it('shows the version of a project whose pubspec has no version line as any other', async () => {
    await open()
    s.appStore.project = projectInfo({ path: '/work/mono', pubName: '_', appName: '_', versionName: '1.0.0', buildNumber: '1' })
    await flushPromises()
    expect(wrapper.find('[data-test=project-card] [data-test=version]').text()).toBe('v1.0.0+1')
  })

  // Gradle fails a release build whose signing configuration reads a missing
  // properties file or keystore; it does not fall back to the debug key.
  it.each([
    ['the properties file', { gradlePatched: true }],
    ['the keystore', { gradlePatched: true, keyProperties: true, storeFile: '/p/gone.jks', keyAlias: 'upload' }],
  ])('says a release build fails when %s the Gradle file signs with is missing', async (_case, signing) => {
    await open()
    s.appStore.project = projectAt('/p', { android: androidInfo({ applicationId: 'a.b', signing: androidSigning(signing) }) })
    await flushPromises()
    expect(wrapper.find('[data-test=signing-state]').text()).toBe('未配置（签名文件不存在，release 包会打包失败）')
  })

  it('opens and removes recent projects', async () => {
    await open(['/work/shop', 'C:\\proj\\other'])
    const rows = wrapper.findAll('[data-test=recent]')
    expect(rows.map((row) => row.find('.recent-name').text())).toEqual(['shop', 'other'])

    host.reply('remove_recent', null)
    await rows[1].find('[data-test=remove-recent]').trigger('click')
    await flushPromises()
    expect(host.callsOf('remove_recent')[0].args).toEqual({ path: 'C:\\proj\\other' })
    expect(host.callsOf('load_project')).toHaveLength(0)
    expect(host.callsOf('get_settings')).toHaveLength(1)

    await rows[0].trigger('click')
    await flushPromises()
    expect(host.callsOf('load_project')[0].args).toEqual({ path: '/work/shop' })
    expect(wrapper.find('[data-test=recent].current').text()).toContain('/work/shop')
  })

  it('opens the picker and a recent project from the keyboard, and a key on the remove button removes only', async () => {
    await open(['/work/shop', '/work/other'])
    const choose = wrapper.find('[data-test=choose]')
    expect(choose.attributes('tabindex')).toBe('0')
    await choose.trigger('keydown', { key: 'Enter' })
    await flushPromises()
    expect(host.dialogs).toHaveLength(1)

    host.reply('remove_recent', null)
    const rows = wrapper.findAll('[data-test=recent]')
    await rows[1].find('[data-test=remove-recent]').trigger('keydown', { key: 'Enter' })
    await flushPromises()
    expect(host.callsOf('load_project')).toHaveLength(0)

    await rows[0].trigger('keydown', { key: ' ' })
    await flushPromises()
    expect(host.callsOf('load_project')[0].args).toEqual({ path: '/work/shop' })
  })

  it('tells two projects named alike apart and keeps the end of a long path', async () => {
    const long = '/home/dev/clients/acme/mobile/apps/app'
    await open([long, '/home/dev/demo/app', '/work/shop'])
    const rows = wrapper.findAll('[data-test=recent]')
    expect(rows.map((row) => row.find('[data-test=recent-name]').text())).toEqual(['apps/app', 'demo/app', 'shop'])
    const path = rows[0].find('[data-test=path-text]')
    expect(path.attributes('title')).toBe(long)
    expect(path.find('.path-tail').text()).toBe('apps/app')
  })

  it('reports a recent project that cannot be removed', async () => {
    await open(['/work/shop'])
    host.fail('remove_recent', '设置文件无法写入')
    await wrapper.find('[data-test=remove-recent]').trigger('click')
    await flushPromises()
    expect(s.toastStore.toasts.map((t) => [t.text, t.type])).toEqual([['设置文件无法写入', 'error']])
  })

  it('reveals the pubspec of the open project', async () => {
    await open()
    s.appStore.project = projectAt('/work/shop')
    await flushPromises()
    await wrapper.find('.path').trigger('click')
    expect(host.opened).toEqual([{ action: 'revealItemInDir', target: '/work/shop/pubspec.yaml' }])
  })

  it('jumps to the app info page', async () => {
    await open()
    s.appStore.project = projectAt('/work/shop')
    await flushPromises()
    await wrapper.find('[data-test=go-info]').trigger('click')
    expect(s.appStore.page).toBe('info')
  })

  it('reports a folder that is no project and keeps the open one', async () => {
    await open()
    s.appStore.project = projectAt('/work/shop')
    host.fail('load_project', '所选目录不是 Flutter 项目（未找到 pubspec.yaml）')
    host.dialogAnswers.push('/tmp/empty')
    await wrapper.find('[data-test=choose]').trigger('click')
    await flushPromises()
    expect(s.toastStore.toasts.map((t) => t.text)).toEqual(['所选目录不是 Flutter 项目（未找到 pubspec.yaml）'])
    const stillOpen = s.appStore.project as { path: string } | null
    expect(stillOpen?.path).toBe('/work/shop')
  })
})
