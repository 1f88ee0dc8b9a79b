import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { defineComponent, h, ref } from 'vue'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { freshPage, type FakeHost, type Stores } from './fakeHost'
import { settingsRecord } from './records'

let host: FakeHost
let s: Stores
let wrapper: VueWrapper | null = null

const settings = settingsRecord({ remote: { host: '', user: '', port: 0 } })
const member = (name: string, phone = '', email = '') => ({ loggedIn: true, user: { id: 1, name, phone, email } })
const project = (path: string) => ({ path, appName: `App ${path}`, versionName: '1.2.0', buildNumber: '7', icon: null })
const toastTexts = () => s.toastStore.toasts.map((t) => [t.text, t.type])

// A page that keeps local state, to see the cache at work.
const NotePage = defineComponent({
  setup() {
    const note = ref('')
    return () => h('input', { class: 'note', value: note.value, onInput: (e: Event) => (note.value = (e.target as HTMLInputElement).value) })
  },
})

/** The signed-in back end of a fresh start, with the commands that exist now. */
function foundation(h: FakeHost) {
  h.reply('get_settings', settings)
  h.reply('cloud_account', member('张三', '13800000000'))
  h.reply('cloud_agreement', { title: '协议', content: '…', version: 'v1' })
  h.reply('cloud_logout', null)
  h.reply('load_project', ({ path }: { path: string }) => project(path))
}

async function start(options: { pages?: string[]; backEnd?: (h: FakeHost) => void; accepted?: string } = {}) {
  const storage: Record<string, string> = options.accepted === undefined ? {} : { 'ksb:agreementVersion': options.accepted }
  ;({ host, s } = await freshPage(storage))
  if (options.pages) {
    const available = new Set(options.pages)
    const real = await import('../src/navigation')
    vi.doMock('../src/navigation', () => {
      const navTable = real.navTable.filter((item) => available.has(item.id)).map((item) => ({ ...item, component: NotePage }))
      return { navTable }
    })
  }
  ;(options.backEnd ?? foundation)(host)
  const App = (await import('../src/App.vue')).default
  wrapper = mount(App, { attachTo: document.body })
  await flushPromises()
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval', 'Date'] })
})

afterEach(() => {
  wrapper?.unmount()
  wrapper = null
  vi.doUnmock('../src/navigation')
  vi.useRealTimers()
  document.body.innerHTML = ''
})

const navRow = (label: string) => wrapper!.findAll('.nav-row').find((row) => row.text().includes(label))!

describe('start-up', () => {
  it('shows the splash until the account answers, then the login page', async () => {
    let answer!: (status: unknown) => void
    await start({
      backEnd: (h) => {
        foundation(h)
        h.reply('cloud_account', () => new Promise((resolve) => (answer = resolve)))
      },
      accepted: 'v1',
    })
    expect(wrapper!.text()).toContain('正在连接Kestrin网…')
    answer({ loggedIn: false, user: null })
    await flushPromises()
    expect(wrapper!.text()).toContain('登录Kestrin网账号')
  })

  it('wires the events, loads settings and agreement and asks for the environment without complaint when the check is missing', async () => {
    await start({ accepted: 'v1' })
    expect(host.calls.map((c) => c.cmd).sort()).toEqual(['check_env', 'cloud_account', 'cloud_agreement', 'get_settings'])
    expect(host.eventHandlers).toHaveLength(1)
    expect(host.dropHandlers).toHaveLength(1)
    expect(s.appStore.settings.remote.port).toBe(0)
    expect(s.appStore.env).toBeNull()
    expect(s.appStore.envLoading).toBe(false)
    expect(s.toastStore.toasts).toEqual([])
    expect(wrapper!.find('.sidebar').exists()).toBe(true)
  })

  it('reports a settings failure and still shows the interface', async () => {
    await start({ backEnd: (h) => (foundation(h), h.fail('get_settings', '读取设置失败')), accepted: 'v1' })
    expect(toastTexts()).toEqual([['读取设置失败', 'error']])
    expect(wrapper!.find('.sidebar').exists()).toBe(true)
  })

  it('shows a welcome area inside the shell while no page is available', async () => {
    await start({ accepted: 'v1', pages: [] })
    expect(wrapper!.findAll('.nav-row')).toHaveLength(0)
    expect(wrapper!.find('.welcome').text()).toContain('Kestrin网 · Flutter 一键打包')
  })
})

describe('agreement', () => {
  it.each([
    ['the splash', () => new Promise(() => {})],
    ['the login page', { loggedIn: false, user: null }],
    ['the main interface', member('张三')],
  ])('blocks %s when a new version is published', async (_where, account) => {
    await start({ backEnd: (h) => (foundation(h), h.reply('cloud_account', account)), accepted: 'v0' })
    expect(wrapper!.find('button.accept').exists()).toBe(true)
  })

  it('shows nothing when the accepted version is current, and the reading view on request', async () => {
    await start({ backEnd: (h) => (foundation(h), h.reply('cloud_account', { loggedIn: false, user: null })), accepted: 'v1' })
    expect(wrapper!.find('.mask').exists()).toBe(false)
    await wrapper!.findAll('button').find((b) => b.text() === '《用户协议与免责声明》')!.trigger('click')
    expect(wrapper!.find('.mask').text()).toContain('版本 v1')
    expect(wrapper!.find('button.accept').exists()).toBe(false)
  })
})

describe('sidebar', () => {
  it.each([
    [member('张三', '13800000000', 'z@x.cn'), '张', '张三', '13800000000'],
    [member('', '', 'z@x.cn'), '我', 'Kestrin网会员', 'z@x.cn'],
  ])('shows the account %#', async (account, avatar, name, contact) => {
    await start({ backEnd: (h) => (foundation(h), h.reply('cloud_account', account)), accepted: 'v1' })
    expect(wrapper!.find('.avatar').text()).toBe(avatar)
    expect(wrapper!.find('.account-name').text()).toBe(name)
    expect(wrapper!.find('.account-contact').text()).toBe(contact)
  })

  it('asks before a page that needs a project and fades its row', async () => {
    await start({ pages: ['home', 'info'], accepted: 'v1' })
    expect(wrapper!.findAll('.nav-row').map((r) => r.text())).toEqual(['项目', '应用信息'])
    expect(navRow('应用信息').classes()).toContain('faded')
    await navRow('应用信息').trigger('click')
    expect(s.appStore.page).toBe('home')
    expect(toastTexts()).toEqual([['请先选择一个 Flutter 项目', 'info']])
  })

  it('keeps each project page as it was left', async () => {
    await start({ pages: ['home', 'info'], accepted: 'v1' })
    await s.openProject('/p/a')
    await navRow('应用信息').trigger('click')
    await wrapper!.find('input.note').setValue('edited for A')
    await s.openProject('/p/b')
    await flushPromises()
    expect((wrapper!.find('input.note').element as HTMLInputElement).value).toBe('')
    await s.openProject('/p/a')
    await flushPromises()
    expect((wrapper!.find('input.note').element as HTMLInputElement).value).toBe('edited for A')
    expect(wrapper!.find('.project-name').text()).toBe('App /p/a')
    expect(wrapper!.find('.project-card').text()).toContain('v1.2.0+7')
  })

  it('refuses to sign out during a build without asking', async () => {
    await start({ accepted: 'v1' })
    s.buildStore.running = true
    await wrapper!.find('button.logout').trigger('click')
    await flushPromises()
    expect(host.dialogs).toEqual([])
    expect(toastTexts()).toEqual([['正在打包，打包结束后再退出登录', 'info']])
  })

  it.each([
    [true, 'the login page', 1],
    [false, 'the main interface', 0],
  ])('signs out after the Yes/No question answered %s, showing %s', async (yes, _shown, logouts) => {
    await start({ accepted: 'v1' })
    host.dialogAnswers.push(yes)
    host.reply('cloud_account', { loggedIn: false, user: null })
    await wrapper!.find('button.logout').trigger('click')
    await flushPromises()
    expect(host.dialogs).toEqual([
      { kind: 'ask', options: { title: '退出登录', kind: 'warning', message: '退出后需要重新登录才能使用，确定退出吗？' } },
    ])
    expect(host.callsOf('cloud_logout')).toHaveLength(logouts)
    expect(wrapper!.find('.sidebar').exists()).toBe(!yes)
    expect(wrapper!.text().includes('登录Kestrin网账号')).toBe(yes)
  })

  it('says why a logout failed and keeps the shell', async () => {
    await start({ accepted: 'v1' })
    host.dialogAnswers.push(true)
    host.fail('cloud_logout', '没能退出登录：系统钥匙串无法写入')
    await wrapper!.find('button.logout').trigger('click')
    await flushPromises()
    expect(toastTexts()).toEqual([['没能退出登录：系统钥匙串无法写入', 'error']])
    expect(wrapper!.find('.sidebar').exists()).toBe(true)
  })

  it('opens the web site', async () => {
    await start({ accepted: 'v1' })
    await wrapper!.find('button.site').trigger('click')
    expect(host.opened).toEqual([{ action: 'openUrl', target: 'https://www.kestrin.example' }])
  })
})

describe('window drop', () => {
  it('opens the first dropped folder as the project', async () => {
    await start({ pages: ['home'], accepted: 'v1' })
    host.drop(['/p/a', '/p/b'])
    await flushPromises()
    expect(host.callsOf('load_project').map((c) => c.args.path)).toEqual(['/p/a'])
    expect(s.appStore.project?.path).toBe('/p/a')
    expect(toastTexts()).toEqual([['已打开项目', 'ok']])
  })

  it.each([
    ['on the Icons page', (st: Stores) => (st.appStore.page = 'icons')],
    ['on the Signing page', (st: Stores) => (st.appStore.page = 'signing')],
    ['while signed out', (st: Stores) => (st.accountStore.status = { loggedIn: false, user: null })],
  ])('ignores a drop %s', async (_name, arrange) => {
    await start({ accepted: 'v1' })
    arrange(s)
    host.drop(['/p/a'])
    host.drop([])
    await flushPromises()
    expect(host.callsOf('load_project')).toEqual([])
  })
})
