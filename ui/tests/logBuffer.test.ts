import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createLogBuffer, LOG_FLUSH_MS, LOG_MAX_LINES } from '../src/stores/logBuffer'
import type { LogLine } from '../src/stores/types'

const info = (line: string): LogLine => ({ line, level: 'info' })
const progress = (line: string): LogLine => ({ line, level: 'progress' })

describe('log buffer', () => {
  beforeEach(() => vi.useFakeTimers())
  afterEach(() => vi.useRealTimers())

  it('applies a flood in one flush and keeps only the newest lines', () => {
    const buffer = createLogBuffer()
    const before = buffer.lines
    for (let i = 0; i < 10_000; i++) buffer.push(info(`line ${i}`))
    vi.advanceTimersByTime(LOG_FLUSH_MS - 1)
    expect(buffer.lines).toBe(before)
    expect(vi.getTimerCount()).toBe(1)

    vi.advanceTimersByTime(1)
    expect(buffer.lines).not.toBe(before)
    expect(buffer.lines).toHaveLength(LOG_MAX_LINES)
    expect(buffer.lines[0].line).toBe('line 4000')
    expect(buffer.lines.at(-1)!.line).toBe('line 9999')
    expect(vi.getTimerCount()).toBe(0)
  })

  it.each([
    ['consecutive progress lines collapse into the last', [progress('12%'), progress('40%'), progress('100%')], ['100%']],
    ['progress after info is appended', [info('a'), progress('12%')], ['a', '12%']],
    ['info after progress is appended', [progress('12%'), info('b')], ['12%', 'b']],
    ['progress after a collapsed run keeps collapsing', [progress('1%'), progress('2%'), info('x'), progress('3%'), progress('4%')], ['2%', 'x', '4%']],
  ])('%s', (_name, records, expected) => {
    const buffer = createLogBuffer()
    for (const record of records) buffer.push(record)
    vi.advanceTimersByTime(LOG_FLUSH_MS)
    expect(buffer.lines.map((r) => r.line)).toEqual(expected)
  })

  it('collapses a progress line into the last one of an earlier flush', () => {
    const buffer = createLogBuffer()
    buffer.push(progress('10%'))
    vi.advanceTimersByTime(LOG_FLUSH_MS)
    buffer.push(progress('20%'))
    vi.advanceTimersByTime(LOG_FLUSH_MS)
    expect(buffer.lines.map((r) => r.line)).toEqual(['20%'])
  })

  it('shows records still queued after a clear at the next flush', () => {
    const buffer = createLogBuffer()
    buffer.push(info('old'))
    vi.advanceTimersByTime(LOG_FLUSH_MS)
    buffer.push(info('queued'))
    buffer.clear()
    expect(buffer.lines).toEqual([])
    vi.advanceTimersByTime(LOG_FLUSH_MS)
    expect(buffer.lines.map((r) => r.line)).toEqual(['queued'])
  })
})
