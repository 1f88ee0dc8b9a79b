import { readdirSync, readFileSync } from 'node:fs'
import path from 'node:path'
import { describe, expect, it } from 'vitest'

// Tool output, paths, agreement text and AI answers reach the page as data;
// none of it may ever be parsed as markup. This guards every page, also the
// ones added later.
const sourceRoot = path.resolve(__dirname, '../src')
const MARKUP_SINKS = /v-html|innerHTML|outerHTML|insertAdjacentHTML|document\.write|new Function|\beval\(/

function sourceFiles(folder: string): string[] {
  return readdirSync(folder, { withFileTypes: true }).flatMap((entry) => {
    const full = path.join(folder, entry.name)
    if (entry.isDirectory()) return sourceFiles(full)
    return /\.(vue|ts)$/.test(entry.name) ? [full] : []
  })
}

describe('interface sources', () => {
  it('never turn text into markup or script', () => {
    const offenders = sourceFiles(sourceRoot).filter((file) => MARKUP_SINKS.test(readFileSync(file, 'utf8')))
    expect(offenders.map((file) => path.relative(sourceRoot, file))).toEqual([])
  })
})
