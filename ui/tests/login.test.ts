import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { freshPage, type FakeHost, type Stores } from './fakeHost'

let host: FakeHost
let s: Stores
let wrapper: VueWrapper

const user = (name: string) => ({ id: 7, name, phone: '13800000000', email: '' })
const signedIn = (name: string) => ({ loggedIn: true, user: user(name) })
const toastTexts = () => s.toastStore.toasts.map((t) => [t.text, t.type])

beforeEach(async () => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval', 'Date'] })
  ;({ host, s } = await freshPage())
  let issued = 0
  host.reply('cloud_web_login_start', () => {
    issued += 1
    return { ticket: `t${issued}`, url: `https://www.kestrin.example/builder-login?ticket=t${issued}` }
  })
  const Login = (await import('../src/pages/Login.vue')).default
  wrapper = mount(Login)
})

afterEach(() => {
  wrapper.unmount()
  vi.useRealTimers()
})

const startButton = () => wrapper.findAll('button').find((b) => b.text().includes('去官网授权登录'))!
const polls = () => host.callsOf('cloud_web_login_poll').map((call) => call.args.ticket)

async function startLogin() {
  await startButton().trigger('click')
  await flushPromises()
}

async function advance(ms: number) {
  vi.advanceTimersByTime(ms)
  await flushPromises()
}

describe('Login page', () => {
  it('opens the sign-in page, polls every 2 s and signs in on the first account answer', async () => {
    const answers: unknown[] = [null, null, signedIn('张三')]
    host.reply('cloud_web_login_poll', () => answers.shift())
    await startLogin()
    expect(host.opened).toEqual([{ action: 'openUrl', target: 'https://www.kestrin.example/builder-login?ticket=t1' }])
    expect(wrapper.text()).toContain('请在浏览器里登录并点击「授权登录」')

    await advance(1999)
    expect(polls()).toEqual([])
    await advance(1)
    expect(polls()).toEqual(['t1'])
    await advance(2000)
    await advance(2000)
    expect(polls()).toEqual(['t1', 't1', 't1'])
    expect(s.accountStore.status).toEqual(signedIn('张三'))
    expect(toastTexts()).toEqual([['欢迎回来，张三', 'ok']])

    await advance(10_000)
    expect(polls()).toHaveLength(3)
  })

  it('welcomes a user without a name as a member', async () => {
    host.reply('cloud_web_login_poll', signedIn(''))
    await startLogin()
    await advance(2000)
    expect(toastTexts()).toEqual([['欢迎回来，Kestrin网会员', 'ok']])
  })

  it('shows an expired ticket inline and stops polling', async () => {
    host.fail('cloud_web_login_poll', '登录已超时，请重新点击「去官网授权登录」')
    await startLogin()
    await advance(2000)
    expect(wrapper.find('.error').text()).toBe('登录已超时，请重新点击「去官网授权登录」')
    expect(s.toastStore.toasts).toEqual([])
    expect(startButton().exists()).toBe(true)
    await advance(10_000)
    expect(polls()).toHaveLength(1)
  })

  it('shows a failed start inline', async () => {
    host.fail('cloud_web_login_start', '官网登录暂时不可用，请稍后再试')
    await startLogin()
    expect(wrapper.find('.error').text()).toBe('官网登录暂时不可用，请稍后再试')
    expect(startButton().attributes('disabled')).toBeUndefined()
  })

  it('keeps the ticket pending without polling when the browser cannot be opened', async () => {
    host.openerError = 'URL refused'
    host.reply('cloud_web_login_poll', null)
    await startLogin()
    expect(wrapper.find('.error').text()).toBe('URL refused')
    expect(wrapper.text()).toContain('请在浏览器里登录并点击「授权登录」')
    await advance(10_000)
    expect(polls()).toEqual([])
  })

  it('stops polling at once when cancelled or when the page goes away', async () => {
    host.reply('cloud_web_login_poll', null)
    await startLogin()
    await advance(2000)
    const cancel = wrapper.findAll('button').find((b) => b.text() === '取消')!
    await cancel.trigger('click')
    await advance(10_000)
    expect(polls()).toEqual(['t1'])

    await startLogin()
    wrapper.unmount()
    await advance(10_000)
    expect(polls()).toEqual(['t1'])
    wrapper = mount((await import('../src/pages/Login.vue')).default)
  })

  it('drops a late answer for a ticket that a new login replaced', async () => {
    let answerFirst!: (status: unknown) => void
    host.reply('cloud_web_login_poll', ({ ticket }: { ticket: string }) =>
      ticket === 't1' ? new Promise((resolve) => (answerFirst = resolve)) : null,
    )
    await startLogin()
    await advance(2000) // t1's poll is in flight
    await wrapper.findAll('button').find((b) => b.text() === '取消')!.trigger('click')
    await startLogin()
    answerFirst(signedIn('旧的'))
    await flushPromises()
    expect(s.accountStore.status).toBeNull()
    expect(s.toastStore.toasts).toEqual([])
    await advance(2000)
    expect(polls()).toEqual(['t1', 't2'])
  })

  it('offers the agreement for reading only once one is loaded', async () => {
    expect(wrapper.text()).not.toContain('《用户协议与免责声明》')
    s.agreementStore.data = { title: '协议', content: '正文', version: 'v1' }
    await flushPromises()
    await wrapper.findAll('button').find((b) => b.text() === '《用户协议与免责声明》')!.trigger('click')
    expect(s.agreementStore.viewing).toBe(true)
  })

  it('opens the registration page of the web site', async () => {
    await wrapper.findAll('button').find((b) => b.text() === '还没有账号？去官网注册')!.trigger('click')
    expect(host.opened).toEqual([{ action: 'openUrl', target: 'https://www.kestrin.example/member' }])
  })
})
