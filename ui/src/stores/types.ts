// Records exchanged with the back end. An interface named like a record of the
// core declares exactly that record's fields: the contract test
// (tests/contract/) fails when the two differ.

export interface AiSettings {
  provider: string
  apiKey: string
  baseUrl: string
  model: string
}

export interface DiagnoseRequest {
  context: 'setup' | 'build'
  targets: string[]
  projectPath: string
  logs: string
  previous: string
}

export type StepKind = 'install' | 'command' | 'manual'

export interface Step {
  title: string
  kind: StepKind
  item: string
  command: string
  explanation: string
  allowed: boolean
  blockReason: string
}

export interface Diagnosis {
  summary: string
  cause: string
  isEnvironmentIssue: boolean
  codeIssueHint: string
  steps: Step[]
}

export interface RemoteMac {
  host: string
  user: string
  port: number
}

/** A project's page preferences by page id, stored by the core without looking inside. */
export type ProjectPrefs = Record<string, unknown>

export interface Settings {
  flutterPath: string
  outputDir: string
  recentProjects: string[]
  projectPrefs: Record<string, unknown>
  ai: AiSettings
  remote: RemoteMac
}

/** The settings every project shares: what the Settings page edits. */
export interface GlobalSettings {
  flutterPath: string
  outputDir: string
  ai: AiSettings
  remote: RemoteMac
}

export interface CloudUser {
  id: number
  name: string
  phone: string
  email: string
}

export interface AccountStatus {
  loggedIn: boolean
  user: CloudUser | null
}

export interface Agreement {
  title: string
  content: string
  version: string
}

export interface LoginTicket {
  ticket: string
  url: string
}

export interface AndroidSigning {
  keyPropertiesFile: string
  keyProperties: boolean
  gradlePatched: boolean
  debugFallback: boolean
  storeFile: string
  storeFileExists: boolean
  keyAlias: string
}

export interface AndroidInfo {
  applicationId: string
  namespace: string
  label: string
  gradleFile: string
  kotlinDsl: boolean
  adaptiveIcon: boolean
  signing: AndroidSigning
}

export interface IosInfo {
  bundleId: string
  displayName: string
  teamId: string
}

export interface MacosInfo {
  bundleId: string
  productName: string
  copyright: string
}

export interface WindowsInfo {
  binaryName: string
  windowTitle: string
  productName: string
  companyName: string
  copyright: string
}

/**
 * A place a save of a fanned-out field (appName, copyright, windowsBinaryName)
 * writes into, named as the save's change lines name it, with its value now.
 */
export interface FieldPlace {
  field: string
  place: string
  value: string
}

export interface ProjectInfo {
  path: string
  pubName: string
  description: string
  versionName: string
  buildNumber: string
  appName: string
  platforms: string[]
  android: AndroidInfo | null
  ios: IosInfo | null
  macos: MacosInfo | null
  windows: WindowsInfo | null
  icon: string | null
  fieldPlaces: FieldPlace[]
  /** The places whose application name a flavour fills from the build settings, with that text; a save keeps them. */
  namesFromBuildSettings: FieldPlace[]
}

/** What save_project_config writes; an empty text leaves that value unchanged. */
export interface ConfigUpdate {
  appName: string
  versionName: string
  buildNumber: string
  androidApplicationId: string
  iosBundleId: string
  iosTeamId: string
  macosBundleId: string
  windowsBinaryName: string
  companyName: string
  copyright: string
}

/** One line of save_project_config's reply; `kept`: a name left as it is (it comes from the build settings). */
export interface ConfigChange {
  text: string
  kept: boolean
}

/** The request of generate_icons. */
export interface IconOptions {
  source: string
  platforms: string[]
  background: string
  androidAdaptive: boolean
  macRounded: boolean
}

/** The reply of `check_env`; a component is present when its field is non-empty. */
/** Where an installable component's download comes from, as the user reads it. */
export interface ComponentSource {
  id: string
  source: string
}

export interface EnvReport {
  os: string
  flutterPath: string
  flutterVersion: string
  dartVersion: string
  keytool: string
  androidSdk: string
  xcode: string
  xcodeInstalled: boolean
  cocoapods: string
  homebrew: string
  git: string
  visualStudio: string
  errors: string[]
  downloadSources: ComponentSource[]
}

export interface BuildRequest {
  projectPath: string
  targets: string[]
  clean: boolean
  pubGet: boolean
  splitPerAbi: boolean
  obfuscate: boolean
  flavor: string
  buildName: string
  buildNumber: string
  dartDefines: string
  extraArgs: string
  iosExportMethod: string
  iosNoCodesign: boolean
  macDmg: boolean
  winZip: boolean
  outputDir: string
  endpointChanges: Change[]
  restoreEndpoints: boolean
  agreementVersion: string
}

export interface RemoteCheckResult {
  macos: string
  flutter: string
  xcode: string
  cocoapods: string
}

export type LogLevel = 'info' | 'step' | 'cmd' | 'stderr' | 'progress' | 'warn' | 'error' | 'ok'

export interface LogLine {
  line: string
  level: LogLevel | string
}

export interface BuildTask {
  target: string
  status: string
  durationMs: number
  message: string
}

export interface Artifact {
  target: string
  path: string
  size: number
}

export interface BuildDone {
  success: boolean
  cancelled: boolean
  outputDir: string
  artifacts: Artifact[]
  durationMs: number
}

export type SetupStatus = 'running' | 'success' | 'failed' | 'manual' | 'skipped'

/** The payload of `setup:item`. */
export interface SetupItem {
  item: string
  status: SetupStatus | string
  message: string
}

export interface EndpointFinding {
  file: string
  line: number
  name: string
  value: string
  kind: string
  likely: boolean
  snippet: string
}

/** One address replacement in a project file (scan_endpoints' finding, changed). */
export interface Change {
  file: string
  line: number
  old: string
  new: string
}

export interface EndpointPreset {
  name: string
  values: Record<string, string>
}

/** What keystore inspection tells of one keystore and one alias. */
export interface KeystoreInfo {
  storeFile: string
  alias: string
  aliases: string[]
  md5: string
  md5Plain: string
  sha1: string
  sha256: string
  owner: string
  validFrom: string
  validUntil: string
}

/** A new keystore, as `generate_keystore` reads it (every field required). */
export interface KeystoreRequest {
  output: string
  alias: string
  password: string
  validityYears: number
  storeType: string
  cn: string
  ou: string
  o: string
  l: string
  st: string
  c: string
}
