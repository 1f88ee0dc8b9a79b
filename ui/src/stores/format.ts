import { toast } from './app'

const KB = 1024
const MB = 1024 * 1024
const GB = 1024 * 1024 * 1024

export function formatSize(bytes: number): string {
  if (bytes > GB) return `${(bytes / GB).toFixed(2)} GB`
  if (bytes > MB) return `${(bytes / MB).toFixed(1)} MB`
  if (bytes > KB) return `${(bytes / KB).toFixed(0)} KB`
  return `${bytes} B`
}

export function formatDuration(ms: number): string {
  const seconds = Math.round(ms / 1000)
  if (seconds >= 60) return `${Math.floor(seconds / 60)}分${seconds % 60}秒`
  return `${seconds}秒`
}

export async function copyText(text: string) {
  try {
    await navigator.clipboard.writeText(text)
  } catch {
    copyThroughTextArea(text)
  }
  toast('已复制', 'ok')
}

function copyThroughTextArea(text: string) {
  const area = document.createElement('textarea')
  area.value = text
  area.setAttribute('readonly', '')
  area.style.position = 'fixed'
  area.style.opacity = '0'
  document.body.appendChild(area)
  area.select()
  try {
    document.execCommand('copy')
  } finally {
    area.remove()
  }
}

export function baseName(path: string): string {
  const parts = path.split(/[\\/]/).filter((part) => part !== '')
  return parts.length ? parts[parts.length - 1] : path
}

export function joinPath(...parts: string[]): string {
  if (parts.length === 0) return ''
  const separator = parts[0].includes('\\') ? '\\' : '/'
  const [first, ...rest] = parts
  return [first.replace(/[\\/]+$/, ''), ...rest.map((part) => part.replace(/^[\\/]+|[\\/]+$/g, ''))].join(separator)
}
