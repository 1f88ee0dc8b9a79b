// The application-info form: which values it starts from, what a save sends
// and the two small helpers of its buttons. No component state lives here.
import type { ConfigChange, ConfigUpdate, ProjectInfo } from '../stores'

/** The form: the values save_project_config takes. */
export type ConfigForm = ConfigUpdate

export const CONFIG_FIELDS: (keyof ConfigForm)[] = [
  'appName',
  'versionName',
  'buildNumber',
  'androidApplicationId',
  'iosBundleId',
  'iosTeamId',
  'macosBundleId',
  'windowsBinaryName',
  'companyName',
  'copyright',
]

/** The fields' names in messages. */
export const FIELD_NAMES: Record<keyof ConfigForm, string> = {
  appName: '应用名称',
  versionName: '版本号',
  buildNumber: '构建号',
  androidApplicationId: '安卓包名',
  iosBundleId: 'iOS Bundle ID',
  iosTeamId: 'iOS Team ID',
  macosBundleId: 'macOS Bundle ID',
  windowsBinaryName: '可执行文件名',
  companyName: '公司名称',
  copyright: '版权信息',
}

/**
 * Why the form cannot be saved: a field the project has a value for that the
 * user emptied (an empty text would leave the value as it is); '' when it can.
 */
export function emptiedFieldsMessage(form: ConfigForm, values: ConfigForm): string {
  const emptied = CONFIG_FIELDS.filter((field) => values[field].trim() !== '' && form[field].trim() === '')
  if (emptied.length === 0) return ''
  return `${emptied.map((field) => FIELD_NAMES[field]).join('、')}不能为空，请填写后再保存（或点「还原」恢复原来的值）`
}

export function hasPlatform(project: ProjectInfo, id: string): boolean {
  return project.platforms.includes(id)
}

/** The form values of the project as loaded. */
export function projectValues(project: ProjectInfo): ConfigForm {
  const { android, ios, macos, windows } = project
  return {
    appName: project.appName,
    versionName: project.versionName,
    buildNumber: project.buildNumber,
    androidApplicationId: android?.applicationId ?? '',
    iosBundleId: ios?.bundleId ?? '',
    iosTeamId: ios?.teamId ?? '',
    macosBundleId: macos?.bundleId ?? '',
    windowsBinaryName: windows?.binaryName ?? '',
    companyName: windows?.companyName ?? '',
    copyright: macos?.copyright || windows?.copyright || '',
  }
}

/** The fields a save writes into several places of the project's files. */
export type FannedOutField = 'appName' | 'copyright' | 'windowsBinaryName'

const NEW_VALUE_NAMES: Record<FannedOutField, string> = {
  appName: '新名称',
  copyright: '新的版权信息',
  windowsBinaryName: '新文件名',
}

/**
 * What a save of a fanned-out field replaces unseen: the places whose value
 * today differs from the one the field shows, grouped by value ("macOS 应用名、
 * Windows 窗口标题现在是 share_app，保存后一并改为新名称"); '' when all agree.
 */
export function differingPlacesNote(project: ProjectInfo, field: FannedOutField, shown: string): string {
  const byValue = new Map<string, string[]>()
  for (const { field: placeField, place, value } of project.fieldPlaces) {
    if (placeField === field && value !== shown) byValue.set(value, [...(byValue.get(value) ?? []), place])
  }
  if (byValue.size === 0) return ''
  const parts = [...byValue].map(([value, places]) => `${places.join('、')}现在是 ${value}`)
  return `${parts.join('；')}，保存后一并改为${NEW_VALUE_NAMES[field]}`
}

/**
 * The hint of the application name: every place the save writes it into, as
 * the project reports them and the save's change lines name them; '' when
 * the project has none.
 */
export function namePlacesHint(project: ProjectInfo): string {
  const places = project.fieldPlaces.filter((place) => place.field === 'appName').map((place) => place.place)
  return places.length ? `同步到${places.join('、')}` : ''
}

/**
 * What a save leaves alone: the places that take the name from the build
 * settings (a flavoured app), said before the save; '' when there are none.
 */
export function namesFromBuildSettingsNote(project: ProjectInfo): string {
  const places = project.namesFromBuildSettings.map(({ place, value }) => `${place}（${value}）`)
  if (places.length === 0) return ''
  return `${places.join('、')}的名称来自构建设置，保存不会修改，请在各自的构建配置里改`
}

/** One field of a platform card: a form value it edits, or a project value it only shows. */
export type PlatformField = FieldLook &
  (
    | {
        key: keyof ConfigForm
        /** A button beside it copies the value into the Apple bundle ids. */
        syncsToApple?: boolean
      }
    | { key: 'namespace'; shown: (project: ProjectInfo) => string }
  )

/** How a field of a platform card looks. */
interface FieldLook {
  label: string
  placeholder?: string
  hint?: string
  /** The hint is a sentence that may be cut to one line (`brief`), not a text of terms. */
  briefHint?: boolean
  mono?: boolean
  wide?: boolean
  maxlength?: number
}

/** A card of the page for one platform folder of the project. */
export interface PlatformCard {
  platform: 'android' | 'ios' | 'macos' | 'windows'
  title: string
  icon: string
  fields: PlatformField[]
}

/** The per-platform cards, in order; each shows while the project has that platform. */
export const PLATFORM_CARDS: PlatformCard[] = [
  {
    platform: 'android',
    title: 'Android',
    icon: 'android',
    fields: [
      {
        key: 'androidApplicationId',
        label: '包名 (applicationId)',
        placeholder: 'com.company.app',
        mono: true,
        wide: true,
        syncsToApple: true,
      },
      {
        key: 'namespace',
        shown: (project) => project.android?.namespace ?? '',
        label: 'namespace（不修改）',
        hint: '只改 applicationId 就能换包名，不用动 Kotlin 代码目录',
        mono: true,
      },
    ],
  },
  {
    platform: 'ios',
    title: 'iOS',
    icon: 'apple',
    fields: [
      { key: 'iosBundleId', label: 'Bundle ID', placeholder: 'com.company.app', hint: '要和苹果开发者后台的 App ID 一致', mono: true },
      {
        key: 'iosTeamId',
        label: 'Team ID（开发者团队）',
        placeholder: '10 位，例如 ABCDE12345',
        hint: '在苹果开发者账号的 Membership 页面可以看到团队 ID，填了以后就能自动签名',
        briefHint: true,
        mono: true,
        maxlength: 10,
      },
    ],
  },
  {
    platform: 'macos',
    title: 'macOS',
    icon: 'monitor',
    fields: [{ key: 'macosBundleId', label: 'Bundle ID', placeholder: 'com.company.app', mono: true }],
  },
  {
    platform: 'windows',
    title: 'Windows',
    icon: 'windows',
    fields: [
      { key: 'windowsBinaryName', label: '可执行文件名 (.exe)', placeholder: 'my_app', hint: '只能用英文字母、数字、_ 和 -', mono: true },
      { key: 'companyName', label: '公司名称', placeholder: 'Kestrin网络' },
    ],
  },
]

/** Whether a card's field is one a save writes into several places. */
export function isFannedOut(key: PlatformField['key']): key is FannedOutField {
  return key === 'appName' || key === 'copyright' || key === 'windowsBinaryName'
}

export function isChanged(form: ConfigForm, values: ConfigForm): boolean {
  return CONFIG_FIELDS.some((field) => form[field] !== values[field])
}

/**
 * What a save sends: an empty text for every field the user left as loaded
 * (the back end leaves those alone), the trimmed value for the others; the
 * version and the build number always travel together.
 */
export function buildUpdate(form: ConfigForm, values: ConfigForm): ConfigForm {
  const update = {} as ConfigForm
  for (const field of CONFIG_FIELDS) update[field] = form[field] === values[field] ? '' : form[field].trim()
  if (form.buildNumber !== values.buildNumber && update.versionName === '') update.versionName = form.versionName
  if (update.versionName !== '' && update.buildNumber === '') update.buildNumber = form.buildNumber
  return update
}

/** The leading integer plus one; "1" when the text has none. */
export function bumpBuildNumber(text: string): string {
  const leading = /^[0-9]+/.exec(text)
  return leading ? (BigInt(leading[0]) + 1n).toString() : '1'
}

/** An Android id as an Apple bundle id, which allows no underscore. */
export function appleBundleId(androidId: string): string {
  return androidId.trim().replaceAll('_', '-')
}

/** How many of the reply's lines are changes made (lines for files kept as they are do not count). */
export function changedCount(lines: ConfigChange[]): number {
  return lines.filter((line) => !line.kept).length
}
