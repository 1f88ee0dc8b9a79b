// The Build page's rules: the target cards and when each can be chosen, the
// stored build options, the request the page sends and the console filter.
// No component state lives here.
import type {
  BuildRequest,
  Change,
  ComponentSource,
  EndpointPreset,
  EnvReport,
  ItemState,
  LogLine,
  ProjectInfo,
  Settings,
} from '../stores'
import { joinPath } from '../stores'

export type BuildTargetId = 'apk' | 'aab' | 'ipa' | 'macos' | 'windows'

export interface BuildCard {
  id: BuildTargetId
  label: string
  sub: string
  icon: string
  /** The project platform folder the target needs. */
  platform: string
  /** The workstation system it must be built on; empty = any. */
  host: '' | 'macos' | 'windows'
}

export const BUILD_CARDS: BuildCard[] = [
  { id: 'apk', label: 'Android APK', sub: '直接安装 / 国内应用市场', icon: 'android', platform: 'android', host: '' },
  { id: 'aab', label: 'Android AAB', sub: 'Google Play 上架', icon: 'android', platform: 'android', host: '' },
  { id: 'ipa', label: 'iOS IPA', sub: 'App Store / TestFlight / 内测', icon: 'apple', platform: 'ios', host: 'macos' },
  { id: 'macos', label: 'macOS', sub: '.app → DMG 安装包', icon: 'monitor', platform: 'macos', host: 'macos' },
  { id: 'windows', label: 'Windows', sub: 'exe + dll → ZIP', icon: 'windows', platform: 'windows', host: 'windows' },
]

export const REMOTE_IPA_SUB = '通过远程 Mac 打包'

export const TASK_STATUS_LABELS: Record<string, string> = {
  pending: '等待中',
  running: '打包中',
  success: '完成',
  failed: '失败',
  skipped: '已跳过',
}

export const IOS_EXPORT_METHODS: { value: string; label: string }[] = [
  { value: 'app-store', label: 'App Store / TestFlight' },
  { value: 'ad-hoc', label: 'Ad Hoc（内测分发）' },
  { value: 'development', label: 'Development（开发调试）' },
  { value: 'enterprise', label: 'Enterprise（企业签）' },
]

/** The page's entry in the project's preferences (key "build"): the request's options it keeps, and the endpoint preset. */
export type BuildPrefs = Pick<
  BuildRequest,
  | 'targets'
  | 'clean'
  | 'pubGet'
  | 'splitPerAbi'
  | 'obfuscate'
  | 'flavor'
  | 'dartDefines'
  | 'extraArgs'
  | 'iosExportMethod'
  | 'iosNoCodesign'
  | 'macDmg'
  | 'winZip'
  | 'outputDir'
  | 'restoreEndpoints'
> & { endpointPreset: string }

export function defaultBuildPrefs(): BuildPrefs {
  return {
    targets: [],
    clean: false,
    pubGet: true,
    splitPerAbi: false,
    obfuscate: false,
    flavor: '',
    dartDefines: '',
    extraArgs: '',
    iosExportMethod: 'app-store',
    iosNoCodesign: false,
    macDmg: true,
    winZip: true,
    outputDir: '',
    endpointPreset: '',
    restoreEndpoints: true,
  }
}

/** The stored options as the page starts with them: a preset that is gone is forgotten. */
export function startingBuildPrefs(stored: BuildPrefs, presets: EndpointPreset[]): BuildPrefs {
  const prefs = { ...stored, targets: Array.isArray(stored.targets) ? [...stored.targets] : [] }
  if (!presets.some((preset) => preset.name === prefs.endpointPreset)) prefs.endpointPreset = ''
  return prefs
}

/** Whether the iOS card builds on the remote Mac: the report is known and is not a Mac's. */
export function remoteIpa(env: EnvReport | null): boolean {
  return env !== null && env.os !== 'macos'
}

export function remoteMacConfigured(settings: Settings): boolean {
  return settings.remote.host !== '' && settings.remote.user !== ''
}

/** Why the card cannot be chosen; empty when it can. */
export function cardDisabled(card: BuildCard, project: ProjectInfo | null, env: EnvReport | null, settings: Settings) {
  const platforms = Array.isArray(project?.platforms) ? project.platforms : []
  if (!platforms.includes(card.platform)) return `项目没有 ${card.platform} 目录`
  if (card.id === 'ipa' && remoteIpa(env)) return remoteMacConfigured(settings) ? '' : '需在「设置 → 远程 Mac」里配置一台 Mac'
  const os = env?.os ?? ''
  if (card.host !== '' && os !== '' && os !== card.host) {
    return card.host === 'macos' ? '需要在 Mac 上打包' : '需要在 Windows 上打包'
  }
  return ''
}

/** The chosen ids without those of disabled cards; ids no card has stay. */
export function keepEnabled(targets: string[], disabled: Record<string, string>): string[] {
  return targets.filter((id) => !disabled[id])
}

/** Off when chosen, else on at the end. */
export function toggleTarget(targets: string[], id: string): string[] {
  return targets.includes(id) ? targets.filter((t) => t !== id) : [...targets, id]
}

/** The chosen ids in card order, without ids no card has. */
export function targetsInCardOrder(targets: string[]): string[] {
  return BUILD_CARDS.map((card) => card.id).filter((id) => targets.includes(id))
}

/** The output folder shown and sent: the page's, the settings', or "dist" in the project. */
export function outputFolder(prefs: BuildPrefs, settings: Settings, projectPath: string): string {
  return prefs.outputDir || settings.outputDir || joinPath(projectPath, 'dist')
}

/** "+1" on the build number: blanks ignored, anything but a number counts as 0. */
export function bumpNumber(text: string): string {
  const trimmed = text.trim()
  const value = /^\d+$/.test(trimmed) ? Number(trimmed) : 0
  return String(value + 1)
}

const ERROR_WORDS = /error|exception|failed|失败/i

/** The lines "只看错误" keeps. */
export function isErrorLine(record: LogLine): boolean {
  return record.level === 'error' || record.level === 'warn' || ERROR_WORDS.test(record.line)
}

export interface RequestInputs {
  projectPath: string
  prefs: BuildPrefs
  version: { name: string; number: string }
  outputDir: string
  endpointChanges: Change[]
  agreementVersion: string
}

export function buildRequest(inputs: RequestInputs): BuildRequest {
  const { prefs } = inputs
  return {
    projectPath: inputs.projectPath,
    targets: targetsInCardOrder(prefs.targets),
    clean: prefs.clean,
    pubGet: prefs.pubGet,
    splitPerAbi: prefs.splitPerAbi,
    obfuscate: prefs.obfuscate,
    flavor: prefs.flavor,
    buildName: inputs.version.name,
    buildNumber: inputs.version.number,
    dartDefines: prefs.dartDefines,
    extraArgs: prefs.extraArgs,
    iosExportMethod: prefs.iosExportMethod,
    iosNoCodesign: prefs.iosNoCodesign,
    macDmg: prefs.macDmg,
    winZip: prefs.winZip,
    outputDir: inputs.outputDir,
    endpointChanges: inputs.endpointChanges,
    restoreEndpoints: prefs.restoreEndpoints,
    agreementVersion: inputs.agreementVersion,
  }
}

/** The labels of environment items, joined by "、". */
export function itemLabels(items: string[], labels: Record<string, string>): string {
  return items.map((item) => labels[item] ?? item).join('、')
}

/**
 * Where each item's installation downloads from, as the environment report
 * (and its card) names it; items it names no source for are left out.
 */
export function downloadSourceLines(items: string[], labels: Record<string, string>, sources: ComponentSource[]): string[] {
  return items.flatMap((item) => {
    const source = sources.find((entry) => entry.id === item)?.source
    return source ? [`${labels[item] ?? item} 下载来源：${source}`] : []
  })
}

/**
 * The console's account of a build that never started because the
 * environment is still incomplete after the installation: what is missing,
 * why each failed install stopped, and where to go next.
 */
export function missingEnvironmentLines(
  missing: string[],
  labels: Record<string, string>,
  installs: Record<string, ItemState>,
): LogLine[] {
  const lines: LogLine[] = [
    { line: `打包没有开始：还缺少 ${itemLabels(missing, labels)}，自动安装没有成功。`, level: 'error' },
  ]
  for (const item of missing) {
    const reason = installs[item]?.message
    if (reason) lines.push({ line: `${labels[item] ?? item}：${reason}`, level: 'stderr' })
  }
  lines.push({
    line: '请到「项目」页的环境检查查看安装失败的原因并重试；已经装好的 Flutter 可以在「设置」→「Flutter SDK 路径」里指定。',
    level: 'info',
  })
  return lines
}
