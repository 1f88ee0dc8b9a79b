import { describe, expect, it } from 'vitest'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { freshPage, type FakeHost, type Stores, usePageLifecycle } from './fakeHost'
import { androidInfo, projectInfo, settingsRecord } from './records'
import type { ProjectInfo, Settings } from '../src/stores/types'
import { iconResultLine, isImagePath, renderColour, sizeNotice, togglePlatform } from '../src/pages/Icons.model'
import { glyphs } from '../src/components/glyphs'

const project = (overrides: Partial<ProjectInfo> = {}) =>
  projectInfo({
    path: '/work/shop',
    appName: 'Shop',
    versionName: '1.0.0',
    buildNumber: '1',
    platforms: ['android', 'ios', 'web', 'linux'],
    ...overrides,
  })

const settings = (projectPrefs: Settings['projectPrefs'] = {}) => settingsRecord({ projectPrefs })

describe('icon page rules', () => {
  it.each([
    ['LOGO.PNG', true],
    ['a/b.jpeg', true],
    ['c.JpG', true],
    ['d.webp', true],
    ['e.gif', false],
    ['folder', false],
    ['png', false],
  ])('takes %j as an image: %s', (path, taken) => {
    expect(isImagePath(path)).toBe(taken)
  })

  it.each([
    [1024, 1024, false, ''],
    [2048, 2048, false, ''],
    [512, 512, true, '尺寸偏小，大图标可能模糊'],
    [1200, 800, true, '非正方形，会自动居中补齐'],
    [800, 1200, true, '非正方形，会自动居中补齐'],
  ])('tells about %i × %i', (w, h, warn, text) => {
    expect(sizeNotice(w, h)).toEqual({ tag: `${w} × ${h}`, warn, text })
  })

  it.each([
    ['\u26A0\uFE0F 原图仅 512x512，建议使用 1024x1024 以上的图片', 'warning', '原图仅 512x512，建议使用 1024x1024 以上的图片'],
    ['\u26A0 未能删除自适应图标 a.xml', 'warning', '未能删除自适应图标 a.xml'],
    ['\u26A0\uFE0F原图仅 16x16', 'warning', '原图仅 16x16'],
    ['Android: 已生成 mdpi ~ xxxhdpi 共 5 种尺寸', 'done', 'Android: 已生成 mdpi ~ xxxhdpi 共 5 种尺寸'],
    ['iOS: 已生成 19 个图标（⚠ 不是开头）', 'done', 'iOS: 已生成 19 个图标（⚠ 不是开头）'],
  ])('shows the result line %j with the %s mark as %j', (line, mark, text) => {
    expect(iconResultLine(line)).toEqual({ mark, text })
  })

  // As the core draws the icons: what it cannot read is white.
  it.each([
    ['#FFF', '#ffffff'],
    ['fff', '#ffffff'],
    [' #1A2b3c\u3000', '#1a2b3c'],
    ['##f0a', '#ff00aa'],
    ['#80ff8800', '#ff8800'],
    ['+ff8800', '#ff8800'],
    ['ff', '#0000ff'],
    ['#1e293', '#01e293'],
    ['red', '#ffffff'],
    ['', '#ffffff'],
    ['123456789', '#ffffff'],
    ['#+ab', '#ffffff'],
  ])('draws the background %j as %s', (typed, drawn) => {
    expect(renderColour(typed)).toBe(drawn)
  })

  it('toggles a platform off, or on at the end', () => {
    expect(togglePlatform(['ios', 'android'], 'ios')).toEqual(['android'])
    expect(togglePlatform(['ios'], 'web')).toEqual(['ios', 'web'])
  })
})

describe('Icons page', () => {
  let host: FakeHost
  let s: Stores
  let wrapper: VueWrapper

  async function open(info = project(), prefs: Settings['projectPrefs'] = {}) {
    ;({ host, s } = await freshPage())
    s.appStore.project = info
    s.appStore.settings = settings(prefs)
    s.appStore.page = 'icons'
    host.reply('read_image', ({ path }: { path: string }) => `data:image/png;base64,${btoa(path)}`)
    host.reply('save_project_prefs', null)
    const Page = (await import('../src/pages/Icons.vue')).default
    wrapper = mount(Page, { attachTo: document.body })
  }

  const toasts = () => s.toastStore.toasts.map((t) => [t.text, t.type])
  const tiles = () => wrapper.findAll('.platform').map((t) => [t.find('strong').text(), t.classes('selected')])

  usePageLifecycle(() => wrapper.unmount())

  it('offers the project platforms with icons, all selected at first', async () => {
    await open()
    expect(tiles()).toEqual([
      ['Android', true],
      ['iOS', true],
      ['Web', true],
    ])
    // Every format the page takes is named where it asks for the image.
    expect(wrapper.find('.source-empty').text()).toContain('PNG / JPG / WebP')
  })

  it('starts from the stored preferences cut down to the offered platforms', async () => {
    await open(project({ platforms: ['android', 'ios'] }), {
      '/work/shop': { icons: { platforms: ['macos', 'android'], background: '#000', androidAdaptive: true } },
    })
    expect(tiles()).toEqual([
      ['Android', true],
      ['iOS', false],
    ])
    expect((wrapper.find('[data-test=background]').element as HTMLInputElement).value).toBe('#000')
    expect((wrapper.find('[data-test=mac-rounded]').element as HTMLInputElement).checked).toBe(true)
  })

  // Off would delete the project's adaptive icon: the switch follows what the
  // project has, whatever was stored.
  it.each([
    [true, false],
    [false, true],
  ])('starts the adaptive switch at the project\'s state (%s), not the stored %s', async (adaptive, stored) => {
    await open(project({ android: androidInfo({ adaptiveIcon: adaptive }) }), {
      '/work/shop': { icons: { platforms: ['android'], background: '#fff', androidAdaptive: stored, macRounded: true } },
    })
    expect((wrapper.find('[data-test=adaptive]').element as HTMLInputElement).checked).toBe(adaptive)
  })

  it('takes the first dropped image only while it is shown', async () => {
    await open()
    host.drop(['/img/LOGO.PNG', '/img/other.png'])
    await flushPromises()
    expect(host.callsOf('read_image').map((c) => c.args.path)).toEqual(['/img/LOGO.PNG'])
    expect(wrapper.find('[data-test=preview]').attributes('src')).toBe(`data:image/png;base64,${btoa('/img/LOGO.PNG')}`)

    host.drop(['/img/anim.gif'])
    await flushPromises()
    expect(wrapper.find('[data-test=source-error]').text()).toBe('请选择 PNG / JPG / WebP 图片')
    expect(host.callsOf('read_image')).toHaveLength(1)
  })

  it('shows a preview tile per offered platform that follows the options at once', async () => {
    await open(project({ platforms: ['android', 'ios', 'macos', 'web'] }))
    host.drop(['/img/logo.png'])
    await flushPromises()
    const captions = () => wrapper.findAll('.tile-box span').map((c) => c.text())
    expect(captions()).toEqual(['iOS', 'Android', 'macOS'])
    expect(wrapper.find('.tile.android').exists()).toBe(true)
    expect(wrapper.find('.tile.mac-rounded').exists()).toBe(true)
    await wrapper.find('[data-test=adaptive]').setValue(true)
    await wrapper.find('[data-test=mac-rounded]').setValue(false)
    await wrapper.find('[data-test=background]').setValue('#102030')
    expect(wrapper.find('.tile.adaptive').attributes('style')).toContain('#102030')
    expect(wrapper.find('.tile.mac-rounded').exists()).toBe(false)
    expect((wrapper.find('[data-test=picker]').element as HTMLInputElement).value).toBe('#102030')
  })

  // The tiles and the picker show the colour the icons will have, whatever
  // form it was typed in; the text box keeps what was typed.
  it.each([
    ['f0a', '#ff00aa'],
    ['#80ff8800', '#ff8800'],
    ['red', '#ffffff'],
  ])('shows the background typed as %j in the colour %s', async (typed, drawn) => {
    await open(project({ platforms: ['android', 'ios'] }))
    host.drop(['/img/logo.png'])
    await flushPromises()
    await wrapper.find('[data-test=adaptive]').setValue(true)
    await wrapper.find('[data-test=background]').setValue(typed)
    const colourOf = (css: string) => (wrapper.find(css).element as HTMLElement).style.backgroundColor
    const expected = (() => {
      const probe = document.createElement('div')
      probe.style.backgroundColor = drawn
      return probe.style.backgroundColor
    })()
    expect(colourOf('.tile.ios')).toBe(expected)
    expect(colourOf('.tile.adaptive')).toBe(expected)
    expect((wrapper.find('[data-test=picker]').element as HTMLInputElement).value).toBe(drawn)
    expect((wrapper.find('[data-test=background]').element as HTMLInputElement).value).toBe(typed)
  })

  it('chooses a file through the dialog; one that is no usable image is refused under the source', async () => {
    await open()
    host.dialogAnswers.push('/img/a.webp')
    await wrapper.find('[data-test=source]').trigger('click')
    await flushPromises()
    expect(host.dialogs[0]).toEqual({
      kind: 'open',
      options: { title: '选择 Logo 图片', filters: [{ name: '图片', extensions: ['png', 'jpg', 'jpeg', 'webp'] }] },
    })
    expect(wrapper.find('[data-test=generate]').attributes('disabled')).toBeUndefined()
    const refusal = '无法读取图片: 文件不是完整的 PNG / JPG / WebP 图片（可能已损坏、不完整或扩展名不对），请换一张图片。详情：not a PNG file'
    host.fail('read_image', refusal)
    host.drop(['/img/notes.png'])
    await flushPromises()
    expect(wrapper.find('[data-test=source-error]').text()).toBe(refusal)
    expect(wrapper.find('[data-test=preview]').exists()).toBe(false)
    expect(wrapper.find('[data-test=size]').exists()).toBe(false)
    expect(wrapper.find('[data-test=generate]').attributes('disabled')).toBeDefined()
    expect(toasts()).toEqual([])

    host.reply('read_image', ({ path }: { path: string }) => `data:image/png;base64,${btoa(path)}`)
    host.drop(['/img/logo.png'])
    await flushPromises()
    expect(wrapper.find('[data-test=source-error]').exists()).toBe(false)
    expect(wrapper.find('[data-test=generate]').attributes('disabled')).toBeUndefined()
  })

  it.each([
    ['a click', 'click', undefined],
    ['Enter', 'keydown', 'enter'],
    ['Space', 'keydown', 'space'],
  ] as const)('opens the file dialog from the source with %s', async (_name, event, key) => {
    await open()
    host.dialogAnswers.push('/img/a.png')
    await wrapper.find('[data-test=source]').trigger(key ? `${event}.${key}` : event)
    await flushPromises()
    expect(host.dialogs.map((d) => d.kind)).toEqual(['open'])
    expect(wrapper.find('[data-test=preview]').exists()).toBe(true)
  })

  it('generates with the options as chosen, stores them and reloads the project', async () => {
    await open()
    host.reply('generate_icons', [
      '\u26A0\uFE0F 原图仅 512x512，建议使用 1024x1024 以上的图片',
      'Android: 已生成 mdpi ~ xxxhdpi 共 5 种尺寸',
      '\u26A0 未能删除自适应图标 android/app/src/main/res/mipmap-anydpi-v26/ic_launcher.xml：Android 8 及以上仍会显示旧图标，请手动删除',
      'Web: 已生成 favicon 与 PWA 图标',
    ])
    host.reply('load_project', project({ icon: 'data:image/png;base64,bmV3' }))
    host.drop(['/img/logo.png'])
    await flushPromises()
    await wrapper.find('[data-test=platform-android]').trigger('click')
    await wrapper.find('[data-test=platform-android]').trigger('click')
    await wrapper.find('[data-test=background]').setValue('#abc')
    await wrapper.find('[data-test=mac-rounded]').setValue(false)
    await wrapper.find('[data-test=generate]').trigger('click')
    await flushPromises()

    const options = {
      source: '/img/logo.png',
      platforms: ['ios', 'web', 'android'],
      background: '#abc',
      androidAdaptive: false,
      macRounded: false,
    }
    expect(host.callsOf('generate_icons')[0].args).toEqual({ path: '/work/shop', options })
    const { source: _source, ...stored } = options
    expect(host.callsOf('save_project_prefs')[0].args).toEqual({ path: '/work/shop', prefs: { icons: stored } })
    expect(s.appStore.project?.icon).toBe('data:image/png;base64,bmV3')
    // A warning carries the warning mark in place of the sign the fonts lack,
    // a line of what was written the check.
    const marks = wrapper.findAll('[data-test=result-line]').map((line) => [
      line.find('svg path').attributes('d') === glyphs.alert ? 'alert' : line.find('svg path').attributes('d') === glyphs.check ? 'check' : 'other',
      line.text(),
    ])
    expect(marks).toEqual([
      ['alert', '原图仅 512x512，建议使用 1024x1024 以上的图片'],
      ['check', 'Android: 已生成 mdpi ~ xxxhdpi 共 5 种尺寸'],
      ['alert', '未能删除自适应图标 android/app/src/main/res/mipmap-anydpi-v26/ic_launcher.xml：Android 8 及以上仍会显示旧图标，请手动删除'],
      ['check', 'Web: 已生成 favicon 与 PWA 图标'],
    ])
    expect(toasts()).toEqual([['图标已生成并写入项目', 'ok']])
    expect(wrapper.find('[data-test=generate]').attributes('disabled')).toBeUndefined()
  })

  it('sends nothing without a source or without a platform', async () => {
    await open(project({ platforms: ['web'] }))
    expect(wrapper.find('[data-test=generate]').attributes('disabled')).toBeDefined()
    host.drop(['/img/logo.png'])
    await flushPromises()
    await wrapper.find('[data-test=platform-web]').trigger('click')
    await wrapper.find('[data-test=generate]').trigger('click')
    await flushPromises()
    expect(toasts()).toEqual([['请至少选择一个平台', 'info']])
    expect(host.callsOf('generate_icons')).toEqual([])
  })

  it('shows a failed generation and stores nothing', async () => {
    await open()
    host.fail('generate_icons', '无法读取图片: not a PNG file')
    host.drop(['/img/logo.png'])
    await flushPromises()
    await wrapper.find('[data-test=generate]').trigger('click')
    await flushPromises()
    expect(toasts()).toEqual([['无法读取图片: not a PNG file', 'error']])
    expect(host.callsOf('save_project_prefs')).toEqual([])
    expect(host.callsOf('load_project')).toEqual([])
  })
})

describe('Icons pages of two projects in the shell', () => {
  let host: FakeHost
  let s: Stores
  let wrapper: VueWrapper

  // The shell caches one Icons page per project; `show` puts one on screen.
  async function show(path: string, page: 'icons' | 'home' = 'icons') {
    s.appStore.project = project({ path })
    s.appStore.page = page
    await flushPromises()
  }
  const readPaths = () => host.callsOf('read_image').map((call) => call.args.path)
  const preview = () => wrapper.find('[data-test=preview]')

  usePageLifecycle(() => wrapper.unmount())

  it('lets only the page on screen take a drop', async () => {
    ;({ host, s } = await freshPage())
    s.appStore.settings = settings()
    host.reply('read_image', ({ path }: { path: string }) => `data:image/png;base64,${btoa(path)}`)
    host.reply('load_project', ({ path }: { path: string }) => project({ path }))
    await show('/work/a')
    const Shell = (await import('../src/components/MainShell.vue')).default
    wrapper = mount(Shell, { attachTo: document.body })
    await flushPromises()
    await show('/work/b')

    host.drop(['/img/anim.gif'])
    await flushPromises()
    expect(wrapper.findAll('[data-test=source-error]').map((e) => e.text())).toEqual(['请选择 PNG / JPG / WebP 图片'])
    host.drop(['/img/b.png'])
    await flushPromises()
    expect(readPaths()).toEqual(['/img/b.png'])

    await show('/work/a')
    expect(preview().exists()).toBe(false)
    host.drop(['/img/a.png'])
    await flushPromises()
    expect(readPaths()).toEqual(['/img/b.png', '/img/a.png'])

    await show('/work/a', 'home')
    host.drop(['/img/elsewhere.png'])
    await flushPromises()
    expect(readPaths()).toEqual(['/img/b.png', '/img/a.png'])
    await show('/work/b')
    expect(preview().attributes('src')).toBe(`data:image/png;base64,${btoa('/img/b.png')}`)
  })
})
