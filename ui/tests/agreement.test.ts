import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { mount } from '@vue/test-utils'
import { freshPage, type FakeHost, type Stores } from './fakeHost'

let host: FakeHost
let s: Stores

beforeEach(async () => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval', 'Date'] })
  ;({ host, s } = await freshPage())
  s.agreementStore.data = { title: '用户协议', content: '第一条\n  第二条 <b>不是标记</b>', version: '2026.1' }
})

afterEach(() => vi.useRealTimers())

async function mountDialog(readOnly: boolean) {
  const AgreementDialog = (await import('../src/components/AgreementDialog.vue')).default
  return mount(AgreementDialog, { props: { readOnly } })
}

describe('AgreementDialog', () => {
  it('counts down five seconds before the agreement can be accepted, then stores the version', async () => {
    const wrapper = await mountDialog(false)
    const accept = () => wrapper.find('button.accept')
    const labels: string[] = []
    for (let second = 0; second < 5; second++) {
      labels.push(accept().text())
      expect(accept().attributes('disabled')).toBeDefined()
      vi.advanceTimersByTime(1000)
      await wrapper.vm.$nextTick()
    }
    expect(labels).toEqual(['请阅读 5 秒', '请阅读 4 秒', '请阅读 3 秒', '请阅读 2 秒', '请阅读 1 秒'])
    expect(accept().text()).toBe('我已阅读并同意')
    expect(vi.getTimerCount()).toBe(0)

    s.agreementStore.viewing = true
    await accept().trigger('click')
    expect(s.agreementStore.accepted).toBe('2026.1')
    expect(s.agreementStore.viewing).toBe(false)
    expect(localStorage.getItem('ksb:agreementVersion')).toBe('2026.1')
  })

  it('quits the program when the agreement is refused', async () => {
    const wrapper = await mountDialog(false)
    await wrapper.findAll('button').find((b) => b.text() === '不同意并退出')!.trigger('click')
    expect(host.callsOf('quit_app')).toHaveLength(1)
  })

  it('stops its countdown when it goes away', async () => {
    const wrapper = await mountDialog(false)
    wrapper.unmount()
    expect(vi.getTimerCount()).toBe(0)
  })

  it('shows the agreement for reading with its version and a close button', async () => {
    s.agreementStore.viewing = true
    const wrapper = await mountDialog(true)
    expect(wrapper.text()).toContain('版本 2026.1')
    expect(wrapper.find('button.accept').exists()).toBe(false)
    expect(vi.getTimerCount()).toBe(0)
    await wrapper.findAll('button').find((b) => b.text() === '关闭')!.trigger('click')
    expect(s.agreementStore.viewing).toBe(false)
    expect(s.agreementStore.accepted).toBe('')
  })

  it('shows the content as plain text', async () => {
    const wrapper = await mountDialog(true)
    const body = wrapper.find('.dialog-body')
    expect(body.element.textContent).toBe('第一条\n  第二条 <b>不是标记</b>')
    expect(body.find('b').exists()).toBe(false)
  })
})
