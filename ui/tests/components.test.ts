import { describe, expect, it } from 'vitest'
import { mount } from '@vue/test-utils'
import { nextTick } from 'vue'
import Icon from '../src/components/Icon.vue'
import LogView from '../src/components/LogView.vue'
import type { LogLine } from '../src/stores/types'

describe('Icon', () => {
  it.each([
    ['gear', undefined, 18, true],
    ['alert', 14, 14, true],
    ['no-such-glyph', undefined, 18, false],
  ])('%s at size %s is %d px and draws: %s', (name, size, px, draws) => {
    const svg = mount(Icon, { props: { name, size } }).find('svg')
    expect([svg.attributes('width'), svg.attributes('height')]).toEqual([String(px), String(px)])
    expect(svg.attributes('aria-hidden')).toBe('true')
    expect(svg.find('path').exists()).toBe(draws)
  })
})

// happy-dom lays nothing out: give the log box the scroll metrics of a real one.
function fakeScrollBox(el: HTMLElement, metrics: { scrollHeight: number; clientHeight: number }) {
  Object.defineProperty(el, 'scrollHeight', { configurable: true, get: () => metrics.scrollHeight })
  Object.defineProperty(el, 'clientHeight', { configurable: true, get: () => metrics.clientHeight })
}

describe('LogView', () => {
  it('shows its empty text, or the page own one', () => {
    expect(mount(LogView, { props: { lines: [] } }).text()).toBe('暂无输出')
    expect(mount(LogView, { props: { lines: [], empty: '尚未开始' } }).text()).toBe('尚未开始')
  })

  it('shows tool output as text, styled by level', () => {
    const lines: LogLine[] = [
      { line: '<img src=x onerror=alert(1)>', level: 'stderr' },
      { line: '  indented', level: 'cmd' },
    ]
    const wrapper = mount(LogView, { props: { lines, height: 120 } })
    const rows = wrapper.findAll('.log-line')
    expect(rows.map((r) => r.element.textContent)).toEqual(['<img src=x onerror=alert(1)>', '  indented'])
    expect(rows.map((r) => r.classes()[1])).toEqual(['lv-stderr', 'lv-cmd'])
    expect(wrapper.find('img').exists()).toBe(false)
    expect(wrapper.find('.log').attributes('style')).toContain('height: 120px')
  })

  it('follows new lines until the reader scrolls 40 px or more up, and again back at the end', async () => {
    const metrics = { scrollHeight: 1000, clientHeight: 200 }
    const wrapper = mount(LogView, { props: { lines: [{ line: 'a', level: 'info' }] } })
    const box = wrapper.find('.log').element as HTMLElement
    fakeScrollBox(box, metrics)
    const addLine = async (line: string) => {
      await wrapper.setProps({ lines: [...(wrapper.props('lines') as LogLine[]), { line, level: 'info' }] })
      await nextTick()
    }

    await addLine('b')
    expect(box.scrollTop).toBe(1000)

    box.scrollTop = 760 // 40 px above the end
    await wrapper.find('.log').trigger('scroll')
    metrics.scrollHeight = 1100
    await addLine('c')
    expect(box.scrollTop).toBe(760)

    box.scrollTop = 861 // 39 px above the end
    await wrapper.find('.log').trigger('scroll')
    metrics.scrollHeight = 1200
    await addLine('d')
    expect(box.scrollTop).toBe(1200)
  })
})
