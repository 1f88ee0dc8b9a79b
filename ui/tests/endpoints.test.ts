import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { freshPage, type FakeHost, type Stores } from './fakeHost'

let host: FakeHost
let s: Stores
let wrapper: VueWrapper

const PROJECT = '/work/demo'
const finding = (file: string, line: number, name: string, value: string, likely = true, kind = 'dart') => ({
  file,
  line,
  name,
  value,
  kind,
  likely,
  snippet: `const ${name} = '${value}';`,
})
const API = finding('lib/api.dart', 3, 'baseUrl', 'https://test.myapp.cn/api/v1')
const SOCKET = finding('lib/api.dart', 9, '', 'wss://test.myapp.cn/ws', true, 'define')
const PRIVACY = finding('assets/links.json', 2, 'privacyUrl', 'https://test.myapp.cn/privacy.html', false, 'json')

const toastTexts = () => s.toastStore.toasts.map((t) => [t.text, t.type])
const field = (index: number) => wrapper.findAll('.finding input.address')[index]
const button = (selector: string) => wrapper.get(selector)

async function showPage(findings: unknown[], prefs: Record<string, unknown> = {}) {
  ;({ host, s } = await freshPage())
  s.appStore.project = { path: PROJECT, appName: 'Demo' } as never
  s.appStore.settings.projectPrefs = { [PROJECT]: prefs }
  host.reply('scan_endpoints', () => findings)
  host.reply('save_project_prefs', null)
  const Endpoints = (await import('../src/pages/Endpoints.vue')).default
  wrapper = mount(Endpoints, { attachTo: document.body })
  await flushPromises()
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] })
})

afterEach(() => {
  wrapper.unmount()
  vi.useRealTimers()
})

describe('Endpoints page', () => {
  it('scans when shown and lists likely findings, other links collapsed', async () => {
    await showPage([API, SOCKET, PRIVACY])
    expect(host.callsOf('scan_endpoints')).toEqual([{ cmd: 'scan_endpoints', args: { path: PROJECT } }])
    const heads = wrapper.findAll('.finding-head').map((h) => h.text())
    expect(heads).toEqual([
      expect.stringContaining('baseUrl'),
      expect.stringContaining('（未命名）'),
    ])
    expect(heads[0]).toContain('Dart')
    expect(heads[0]).toContain('lib/api.dart:3')
    expect(heads[1]).toContain('dart-define 默认值')
    expect((wrapper.get('select.replace-from').element as HTMLSelectElement).value).toBe('https://test.myapp.cn')
    expect(wrapper.get('.others-toggle').text()).toContain('展开其他链接（1）')

    await wrapper.get('.others-toggle button').trigger('click')
    expect(wrapper.findAll('.finding.other')).toHaveLength(1)
    expect(wrapper.get('.others-toggle').text()).toContain('收起其他链接（1）')
  })

  it('shows the empty state without bulk and preset cards when only other links exist', async () => {
    await showPage([PRIVACY])
    expect(wrapper.get('.findings .empty').text()).toContain('没找到像接口地址的配置，可以在下面的「其他链接」里找找')
    expect(wrapper.find('.bulk').exists()).toBe(false)
    expect(wrapper.find('.presets').exists()).toBe(false)
  })

  it('writes pending edits, then scans again with the edits gone', async () => {
    await showPage([API, SOCKET])
    host.reply('apply_endpoints', ({ changes }: { changes: unknown[] }) => changes.map(() => 'line'))
    expect(button('.save').attributes('disabled')).toBeDefined()

    await field(0).setValue('  https://prod.myapp.cn/api/v1 ')
    expect(wrapper.findAll('.finding.changed')).toHaveLength(1)
    expect(button('.save').text()).toBe('保存到项目（1）')
    await field(1).setValue(' wss://test.myapp.cn/ws ')
    expect(wrapper.findAll('.finding.changed')).toHaveLength(1)

    await button('.save').trigger('click')
    await flushPromises()
    expect(host.callsOf('apply_endpoints')[0].args).toEqual({
      path: PROJECT,
      changes: [{ file: 'lib/api.dart', line: 3, old: API.value, new: 'https://prod.myapp.cn/api/v1' }],
    })
    expect(toastTexts()).toContainEqual(['已写入 1 处接口地址', 'ok'])
    expect(host.callsOf('scan_endpoints')).toHaveLength(2)
    expect(wrapper.findAll('.finding.changed')).toHaveLength(0)
    expect(button('.save').text()).toBe('保存到项目')
  })

  it('keeps the edits and shows the message when the write is refused', async () => {
    await showPage([API])
    host.fail('apply_endpoints', '「https://a b」包含空格、引号或 $ 等不允许的字符')
    await field(0).setValue('https://a b')
    await button('.save').trigger('click')
    await flushPromises()
    expect(toastTexts()).toContainEqual(['「https://a b」包含空格、引号或 $ 等不允许的字符', 'error'])
    expect((field(0).element as HTMLInputElement).value).toBe('https://a b')
    expect(host.callsOf('scan_endpoints')).toHaveLength(1)

    expect(wrapper.get('.undo').element.tagName).toBe('BUTTON')
    await wrapper.get('.undo').trigger('click')
    expect((field(0).element as HTMLInputElement).value).toBe(API.value)
  })

  it('replaces an address prefix in every finding that starts with it', async () => {
    const other = finding('lib/b.dart', 1, 'apiHost', 'https://other.cn/api')
    await showPage([API, other, PRIVACY])
    await wrapper.get('.replace-to').setValue('https://prod.myapp.cn/')
    await wrapper.get('.replace').trigger('click')
    expect(toastTexts()).toContainEqual(['已替换 2 处，确认后点「保存到项目」', 'ok'])
    await wrapper.get('.others-toggle button').trigger('click')
    const values = wrapper.findAll('input.address').map((i) => (i.element as HTMLInputElement).value)
    expect(values).toEqual([
      'https://prod.myapp.cn/api/v1',
      'https://other.cn/api',
      'https://prod.myapp.cn/privacy.html',
    ])
    expect(host.callsOf('apply_endpoints')).toHaveLength(0)

    await wrapper.get('.replace-to').setValue('  ')
    await wrapper.get('.replace-to').trigger('keydown.enter')
    expect(toastTexts()).toContainEqual(['请填写要替换成的地址', 'info'])
  })

  it('keeps a bulk-replace address chosen after a save takes the old one away', async () => {
    let findings = [API, SOCKET]
    await showPage([])
    host.reply('scan_endpoints', () => findings)
    host.reply('apply_endpoints', ({ changes }: { changes: unknown[] }) => changes.map(() => 'line'))
    await wrapper.get('.rescan').trigger('click')
    await flushPromises()
    const select = () => wrapper.get('select.replace-from').element as HTMLSelectElement
    expect(select().value).toBe('https://test.myapp.cn')
    await wrapper.get('.replace-to').setValue('https://prod.myapp.cn')
    await wrapper.get('.replace').trigger('click')
    findings = [
      { ...API, value: 'https://prod.myapp.cn/api/v1' },
      { ...SOCKET, value: 'wss://prod.myapp.cn/ws' },
    ]
    await button('.save').trigger('click')
    await flushPromises()
    expect(select().value).not.toBe('')
    expect(wrapper.findAll('select.replace-from option').map((o) => o.text())).toContain(select().value)
  })

  it('saves, replaces, applies and deletes presets', async () => {
    await showPage([API, SOCKET, PRIVACY], {
      endpoints: { presets: [{ name: '测试环境', values: { 'lib/api.dart#baseUrl': API.value } }] },
    })
    host.reply('apply_endpoints', ({ changes }: { changes: unknown[] }) => changes.map(() => 'line'))
    const rows = () => wrapper.findAll('.preset')
    expect(rows()[0].text()).toContain('1 个地址 · 和项目当前一致')
    expect(rows()[0].get('.apply-preset').attributes('disabled')).toBeDefined()

    await wrapper.get('.save-preset').trigger('click')
    expect(toastTexts()).toContainEqual(['给这组地址起个名字，比如「正式环境」', 'info'])

    await field(0).setValue('https://prod.myapp.cn/api/v1')
    await wrapper.get('.preset-name').setValue(' 正式环境 ')
    await wrapper.get('.preset-name').trigger('keydown.enter')
    await flushPromises()
    const prodValues = { 'lib/api.dart#baseUrl': 'https://prod.myapp.cn/api/v1', 'lib/api.dart:9': SOCKET.value }
    expect(host.callsOf('save_project_prefs').at(-1)!.args).toEqual({
      path: PROJECT,
      prefs: {
        endpoints: {
          presets: [
            { name: '测试环境', values: { 'lib/api.dart#baseUrl': API.value } },
            { name: '正式环境', values: prodValues },
          ],
        },
      },
    })
    expect(toastTexts()).toContainEqual(['已保存「正式环境」，打包时可以直接选它', 'ok'])
    expect((wrapper.get('.preset-name').element as HTMLInputElement).value).toBe('')

    // Same name again: replaced in place, order kept.
    await wrapper.get('.preset-name').setValue('测试环境')
    await wrapper.get('.save-preset').trigger('click')
    await flushPromises()
    expect(rows().map((r) => r.get('strong').text())).toEqual(['测试环境', '正式环境'])

    await wrapper.get('.revert').trigger('click')
    expect(rows()[1].text()).toContain('2 个地址 · 和项目当前有 1 处不同')
    await rows()[1].get('.apply-preset').trigger('click')
    await flushPromises()
    expect(host.callsOf('apply_endpoints').at(-1)!.args).toEqual({
      path: PROJECT,
      changes: [{ file: 'lib/api.dart', line: 3, old: API.value, new: 'https://prod.myapp.cn/api/v1' }],
    })

    await rows()[0].get('.delete-preset').trigger('click')
    await flushPromises()
    expect(rows().map((r) => r.get('strong').text())).toEqual(['正式环境'])
    expect(host.callsOf('save_project_prefs').at(-1)!.args).toEqual({
      path: PROJECT,
      prefs: { endpoints: { presets: [{ name: '正式环境', values: prodValues }] } },
    })
  })

  it('keeps the preset list as it was when storing it fails', async () => {
    const stored = { presets: [{ name: '测试环境', values: { 'lib/api.dart#baseUrl': API.value } }] }
    await showPage([API], { endpoints: stored })
    host.fail('save_project_prefs', '写入失败 /home/me/.config/ks-builder/settings.json: Permission denied (os error 13)')
    const names = () => wrapper.findAll('.preset strong').map((r) => r.text())

    await wrapper.get('.preset-name').setValue('正式环境')
    await wrapper.get('.save-preset').trigger('click')
    await flushPromises()
    await wrapper.findAll('.preset')[0].get('.delete-preset').trigger('click')
    await flushPromises()

    expect(names()).toEqual(['测试环境'])
    expect(toastTexts()).toEqual([
      ['写入失败 /home/me/.config/ks-builder/settings.json: Permission denied (os error 13)', 'error'],
      ['写入失败 /home/me/.config/ks-builder/settings.json: Permission denied (os error 13)', 'error'],
    ])
    expect((wrapper.get('.preset-name').element as HTMLInputElement).value).toBe('正式环境')
    expect(s.appStore.settings.projectPrefs[PROJECT]).toEqual({ endpoints: stored })
  })
})

describe('Endpoints model', () => {
  it.each([
    ['https://test.myapp.cn', 'https://api.myapp.cn///', 2, ['https://api.myapp.cn/api/v1', 'https://api.myapp.cn/privacy.html']],
    ['HTTPS://TEST.myapp.cn', 'https://api.myapp.cn', 0, []],
    ['  ', 'https://api.myapp.cn', null, []],
    ['https://test.myapp.cn', ' / ', null, []],
  ])('replaces %j by %j in %s places', async (from, to, count, texts) => {
    const model = await import('../src/pages/Endpoints.model')
    const list = [API, PRIVACY]
    const edits: Record<string, string> = { [model.editKey(PRIVACY)]: 'https://test.myapp.cn/privacy.html' }
    const before = { ...edits }
    expect(model.replacePrefix(list, edits, from, to)).toBe(count)
    if (count === null || count === 0) expect(edits).toEqual(before)
    else expect(list.map((f) => model.currentText(edits, f))).toEqual(texts)
  })
})
