// The parts every page is built from: path display, path fields and their
// picker, form fields, page preferences, the last-resort error report and
// the terms running text keeps whole.
import { describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { createApp, defineComponent, h } from 'vue'
import { freshPage } from './fakeHost'
import { projectInfo, settingsRecord } from './records'
import type { PathRequest } from '../src/composables/pickPath'

describe('path display', () => {
  it.each([
    ['/home/dev/clients/acme/app', 2, { head: '/home/dev/clients/', tail: 'acme/app' }],
    ['C:\\Users\\dev\\proj\\app\\', 2, { head: 'C:\\Users\\dev\\', tail: 'proj\\app\\' }],
    ['/app', 2, { head: '', tail: '/app' }],
    ['app', 2, { head: '', tail: 'app' }],
    ['', 2, { head: '', tail: '' }],
    // A root alone is never a head: it would stand apart from its names.
    ['/usr/bin/keytool', 3, { head: '', tail: '/usr/bin/keytool' }],
    ['C:\\jdk\\bin\\keytool.exe', 3, { head: '', tail: 'C:\\jdk\\bin\\keytool.exe' }],
    ['/opt/jdk/bin/keytool', 3, { head: '/opt/', tail: 'jdk/bin/keytool' }],
  ])('%s keeps its last %i names whole', async (path, kept, ends) => {
    const { s } = await freshPage()
    expect(s.pathEnds(path, kept)).toEqual(ends)
  })

  it.each([
    ['F8:A1:07', ':', ['F8:', 'A1:', '07']],
    ['https://mirror.cn/flutter/releases_linux.json', '/\\?&', ['https:/', '/', 'mirror.cn/', 'flutter/', 'releases_linux.json']],
    ['C:\\jdk\\bin\\', '/\\', ['C:\\', 'jdk\\', 'bin\\']],
    ['没有分隔符', ':', ['没有分隔符']],
  ])('lets %s break only after its separators', async (text, at, pieces) => {
    const { s } = await freshPage()
    expect(s.breakPieces(text, at)).toEqual(pieces)
  })

  it.each([
    ['Flutter 中国镜像 storage.flutter-io.cn', [['Flutter 中国镜像 ', false], ['storage.flutter-io.cn', true]]],
    ['jdk-17.0.13.11-hotspot/', [['jdk-17.0.13.11-hotspot', true], ['/', false]]],
    ['清华大学开源软件镜像站 mirrors.tuna.tsinghua.edu.cn', [['清华大学开源软件镜像站 mirrors.tuna.tsinghua.edu.cn', false]]],
    ['已删除 Icon-App-50x50@1x.png、a.png', [['已删除 ', false], ['Icon-App-50x50@1x.png', true], ['、a.png', false]]],
    ['', [['', false]]],
  ])('keeps the hyphenated names of %s as runs of their own', async (text, runs) => {
    const { s } = await freshPage()
    expect(s.nameRuns(text).map((run) => [run.text, run.name])).toEqual(runs)
  })

  it.each([
    [['/a/x/app', '/b/x/app', '/c/shop'], ['a/x/app', 'b/x/app', 'shop']],
    [['/work/app', 'D:\\code\\app'], ['work/app', 'code/app']],
    [['/same/app', '/same/app'], ['app', 'app']],
    [['/'], ['/']],
  ])('names %j apart as %j', async (paths, names) => {
    const { s } = await freshPage()
    expect(s.distinctNames(paths)).toEqual(names)
  })
})

describe('PathField', () => {
  async function field(pick: PathRequest, modelValue = '/home/dev/clients/acme/app/dist') {
    const { host, s } = await freshPage()
    const PathField = (await import('../src/components/PathField.vue')).default
    const wrapper = mount(PathField, {
      props: { label: '输出目录', name: 'output', pick, modelValue, 'onUpdate:modelValue': () => {} },
    })
    return { host, s, wrapper }
  }

  it('shows the path shortened in the middle until it is edited, whole on hover', async () => {
    const { wrapper } = await field({ kind: 'folder', title: '选择输出目录' })
    expect(wrapper.find('label').attributes('for')).toBe(wrapper.find('input').attributes('id'))
    const shown = wrapper.find('[data-test=path-text]')
    expect(shown.attributes('title')).toBe('/home/dev/clients/acme/app/dist')
    expect(shown.find('.path-tail').text()).toBe('app/dist')
    await wrapper.find('input').trigger('focus')
    expect(wrapper.find('[data-test=path-text]').exists()).toBe(false)
    await wrapper.find('input').trigger('blur')
    expect(wrapper.find('[data-test=path-text]').exists()).toBe(true)
  })

  it('takes a chosen path from the dialog and reports a dialog that fails', async () => {
    const pick: PathRequest = { kind: 'save', title: '签名文件保存位置', filters: [{ name: 'Keystore', extensions: ['jks'] }] }
    const { host, s, wrapper } = await field(pick)
    host.dialogAnswers.push('/keys/new.jks')
    await wrapper.find('[data-test=pick-output]').trigger('click')
    await flushPromises()
    expect(host.dialogs[0]).toEqual({ kind: 'save', options: { title: '签名文件保存位置', filters: [{ name: 'Keystore', extensions: ['jks'] }] } })
    expect(wrapper.emitted('update:modelValue')).toEqual([['/keys/new.jks']])
    expect(wrapper.emitted('picked')).toEqual([['/keys/new.jks']])

    host.dialog = () => Promise.reject('no display')
    await wrapper.find('[data-test=pick-output]').trigger('click')
    await flushPromises()
    expect(wrapper.emitted('update:modelValue')).toHaveLength(1)
    expect(s.toastStore.toasts.map((t) => [t.text, t.type])).toEqual([['无法打开选择窗口：no display', 'error']])
  })
})

describe('FormField', () => {
  it('labels its control by an id of its own, with an optional hint', async () => {
    const FormField = (await import('../src/components/FormField.vue')).default
    const form = defineComponent(() => () =>
      ['版本号', '构建号'].map((label) =>
        h(FormField, { label, hint: '每次上架都要比上一次大', wide: true }, { default: ({ id }: { id: string }) => h('input', { id }) }),
      ),
    )
    const wrapper = mount(form)
    const fields = wrapper.findAll('.field')
    expect(fields.map((field) => field.classes())).toEqual([['field', 'span2'], ['field', 'span2']])
    expect(fields.map((field) => field.find('label').text())).toEqual(['版本号', '构建号'])
    const ids = fields.map((field) => field.find('input').attributes('id'))
    expect(fields.map((field) => field.find('label').attributes('for'))).toEqual(ids)
    expect(ids[0]).not.toBe(ids[1])
    expect(fields[0].find('.hint').text()).toBe('每次上架都要比上一次大')
  })
})

describe('usePagePrefs', () => {
  it('loads the stored preferences over the defaults and saves a plain copy', async () => {
    const { host, s } = await freshPage()
    const path = '/work/shop'
    s.appStore.project = projectInfo({ path })
    s.appStore.settings = settingsRecord({ projectPrefs: { [path]: { icons: { colour: '#000000', gone: 1 } } } })
    host.reply('save_project_prefs', null)
    const { usePagePrefs } = await import('../src/composables/usePagePrefs')
    const { prefs, save } = usePagePrefs('icons', { colour: '#ffffff', list: ['a'] }, (stored) => ({
      ...stored,
      list: [...stored.list, 'b'],
    }))
    expect(prefs).toEqual({ colour: '#000000', list: ['a', 'b'], gone: 1 })
    prefs.list.push('c')
    await save()
    expect(host.callsOf('save_project_prefs')[0].args).toEqual({
      path,
      prefs: { icons: { colour: '#000000', list: ['a', 'b', 'c'], gone: 1 } },
    })
  })
})

describe('uncaught errors', () => {
  it('shows an error no page caught, from a component or an unawaited promise', async () => {
    const { s } = await freshPage()
    const logged = vi.spyOn(console, 'error').mockImplementation(() => {})
    const { reportUncaughtErrors } = await import('../src/errorReporting')
    const Broken = defineComponent({
      setup() {
        throw new Error('组件坏了')
      },
      render: () => h('div'),
    })
    const app = createApp(Broken)
    const target = new EventTarget() as Window
    reportUncaughtErrors(app, target)
    app.mount(document.createElement('div'))
    const rejection = Object.assign(new Event('unhandledrejection', { cancelable: true }), { reason: '没有人等这个结果' })
    target.dispatchEvent(rejection)
    expect(rejection.defaultPrevented).toBe(true)
    expect(s.toastStore.toasts.map((t) => [t.text, t.type])).toEqual([
      ['组件坏了', 'error'],
      ['没有人等这个结果', 'error'],
    ])
    expect(logged).toHaveBeenCalledTimes(2)
    logged.mockRestore()
  })
})

describe('terms in running text', () => {
  it.each([
    ['需要在 Windows 上打包', ['需要', '[在 Windows 上]', '打包']],
    ['缺 Android SDK、JDK 17', ['[缺 Android SDK]', '、', '[JDK 17]']],
    ['MacBook 和 Mac mini', ['MacBook ', '[和 Mac]', ' mini']],
    ['DeepSeek 也可以用 deepseek-reasoner，千问', ['DeepSeek 也可以', '[用 deepseek-reasoner]', '，千问']],
  ])('%s is cut into %j', async (text, pieces) => {
    const { termPieces } = await import('../src/terms')
    expect(termPieces(text).map((p) => (p.whole ? `[${p.text}]` : p.text))).toEqual(pieces)
  })
})
