// The Icons page's rules: which platforms it offers, its stored preferences,
// which files it takes and what it tells about the source's size. No
// component state lives here.
import type { IconOptions, ProjectInfo } from '../stores'

export type IconPlatformId = 'android' | 'ios' | 'macos' | 'windows' | 'web'

export interface IconPlatform {
  id: IconPlatformId
  label: string
  detail: string
}

export const ICON_PLATFORMS: IconPlatform[] = [
  { id: 'android', label: 'Android', detail: 'mdpi ~ xxxhdpi 5 种' },
  { id: 'ios', label: 'iOS', detail: 'iPhone / iPad / App Store 19 种' },
  { id: 'macos', label: 'macOS', detail: '16 ~ 1024 共 7 种' },
  { id: 'windows', label: 'Windows', detail: '.ico 内含 7 种' },
  { id: 'web', label: 'Web', detail: 'favicon + PWA' },
]

/** The page's entry in the project's preferences (key "icons"). */
export interface IconPrefs {
  platforms: string[]
  background: string
  androidAdaptive: boolean
  macRounded: boolean
}

/** The rows of the table whose platform folder the project has, in table order. */
export function offeredPlatforms(project: ProjectInfo | null): IconPlatform[] {
  const present: string[] = project?.platforms ?? []
  return ICON_PLATFORMS.filter((row) => present.includes(row.id))
}

export function defaultIconPrefs(offered: IconPlatform[]): IconPrefs {
  return { platforms: offered.map((row) => row.id), background: '#ffffff', androidAdaptive: false, macRounded: true }
}

/**
 * Stored preferences over the defaults, the platforms cut down to the offered
 * ones (order kept). The adaptive icon switch follows what the project has, so
 * that generating keeps an adaptive icon the project carries.
 */
export function startingPrefs(stored: IconPrefs, offered: IconPlatform[], project: ProjectInfo | null): IconPrefs {
  const ids = new Set<string>(offered.map((row) => row.id))
  const platforms = Array.isArray(stored.platforms) ? stored.platforms.filter((id) => ids.has(id)) : []
  const androidAdaptive = project?.android ? project.android.adaptiveIcon : stored.androidAdaptive
  return { ...stored, platforms, androidAdaptive }
}

export function isImagePath(path: string): boolean {
  return /\.(png|jpe?g|webp)$/i.test(path)
}

/** Removes the platform from the selection, or appends it at the end. */
export function togglePlatform(selected: string[], id: string): string[] {
  return selected.includes(id) ? selected.filter((p) => p !== id) : [...selected, id]
}

export interface SizeNotice {
  tag: string
  warn: boolean
  text: string
}

export function sizeNotice(width: number, height: number): SizeNotice {
  const warn = width < 1024 || width !== height
  let text = ''
  if (width !== height) text = '非正方形，会自动居中补齐'
  else if (width < 1024) text = '尺寸偏小，大图标可能模糊'
  return { tag: `${width} × ${height}`, warn, text }
}

/**
 * The colour the icons are drawn with for the typed background, as "#rrggbb":
 * blanks around it and every leading "#" dropped, three characters doubled,
 * the rest read as a 32-bit hexadecimal number (one leading "+" allowed)
 * whose low 24 bits are the colour; white for any other text. So "fff" is
 * white and "#80ff8800" is #ff8800, as the core draws them.
 */
export function renderColour(background: string): string {
  let digits = background.trim().replace(/^#+/, '')
  if (digits.length === 3) digits = [...digits].map((c) => c + c).join('')
  const number = /^\+?([0-9a-f]+)$/i.exec(digits)
  const value = number ? parseInt(number[1], 16) : NaN
  if (!(value <= 0xffffffff)) return '#ffffff'
  return `#${(value % 0x1000000).toString(16).padStart(6, '0')}`
}

export function iconOptions(source: string, prefs: IconPrefs): IconOptions {
  return {
    source,
    platforms: [...prefs.platforms],
    background: prefs.background,
    androidAdaptive: prefs.androidAdaptive,
    macRounded: prefs.macRounded,
  }
}

export interface IconResultLine {
  mark: 'done' | 'warning'
  text: string
}

/**
 * A reply line of generate_icons as the page shows it. A line that begins
 * with the warning sign "⚠" (the emoji selector U+FE0F after it or not) asks
 * the person to look: it takes the warning mark and is shown without the sign,
 * which the interface's fonts cannot draw. Every other line says what was
 * written.
 */
export function iconResultLine(line: string): IconResultLine {
  const sign = /^\u26A0\uFE0F?\s*/.exec(line)
  return sign ? { mark: 'warning', text: line.slice(sign[0].length) } : { mark: 'done', text: line }
}
