// The Endpoints page's pure parts: the edits over the scanned findings, the
// changes they make, the address prefixes offered for the bulk replace, the
// replace itself and the values a preset stores.
import { endpointKeys, type Change, type EndpointFinding } from '../stores'

export const KIND_LABELS: Record<string, string> = {
  dart: 'Dart',
  define: 'dart-define 默认值',
  env: '.env',
  json: 'JSON',
  yaml: 'YAML',
}

/** The user's text per finding, keyed by `editKey`; a finding without one keeps its value. */
export type Edits = Record<string, string>

export const editKey = (f: EndpointFinding) => `${f.file}:${f.line}:${f.value}`
export const currentText = (edits: Edits, f: EndpointFinding) => edits[editKey(f)] ?? f.value
export const isChanged = (edits: Edits, f: EndpointFinding) => currentText(edits, f).trim() !== f.value

export function pendingChanges(findings: EndpointFinding[], edits: Edits): Change[] {
  return findings
    .filter((f) => isChanged(edits, f))
    .map((f) => ({ file: f.file, line: f.line, old: f.value, new: currentText(edits, f).trim() }))
}

/** Scheme and authority of each address (the whole value when it has none), first occurrence kept. */
export function addressPrefixes(findings: EndpointFinding[]): string[] {
  const prefixes: string[] = []
  for (const f of findings) {
    const prefix = /^[a-z]+:\/\/[^/?#]*/i.exec(f.value)?.[0] ?? f.value
    if (!prefixes.includes(prefix)) prefixes.push(prefix)
  }
  return prefixes
}

/**
 * The bulk-replace address after a new scan: the chosen one while the list
 * still offers it (a saved replacement takes its address away), else the
 * list's first, so that the choice never shows blank.
 */
export const keptReplaceFrom = (chosen: string, offered: string[]) =>
  offered.includes(chosen) ? chosen : (offered[0] ?? '')

/**
 * Puts `to` in place of the leading `from` in every finding's current text
 * (both trimmed, `to` without its trailing slashes) and tells how many it
 * changed; null when either is empty.
 */
export function replacePrefix(findings: EndpointFinding[], edits: Edits, from: string, to: string): number | null {
  const prefix = from.trim()
  const replacement = to.trim().replace(/\/+$/, '')
  if (prefix === '' || replacement === '') return null
  let replaced = 0
  for (const f of findings) {
    const text = currentText(edits, f)
    if (!text.startsWith(prefix)) continue
    edits[editKey(f)] = replacement + text.slice(prefix.length)
    replaced++
  }
  return replaced
}

/** The values a preset stores: the likely findings' current texts under their preset keys. */
export function presetValues(findings: EndpointFinding[], edits: Edits): Record<string, string> {
  const keys = endpointKeys(findings)
  const values: Record<string, string> = {}
  for (const f of findings.filter((finding) => finding.likely)) values[keys.get(f)!] = currentText(edits, f).trim()
  return values
}
