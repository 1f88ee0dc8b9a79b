// Records exchanged with the back end, as the interface reads them. Records
// owned by pages that read more of them keep an index signature so that those
// pages can add their fields without a change here.

export interface AiSettings {
  provider: string
  apiKey: string
  baseUrl: string
  model: string
}

export interface RemoteMac {
  host: string
  user: string
  port: number
}

export interface Settings {
  flutterPath: string
  outputDir: string
  recentProjects: string[]
  projectPrefs: Record<string, unknown>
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

export interface ProjectInfo {
  path: string
  appName: string
  versionName: string
  buildNumber: string
  icon: string | null
  [field: string]: unknown
}

export interface EnvReport {
  os: string
  [field: string]: unknown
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

export interface SetupItem {
  item: string
  status: string
  message: string
}

export interface EndpointFinding {
  file: string
  line: number
  name: string
  value: string
  [field: string]: unknown
}

export interface EndpointChange {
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
  /** An emptied number box sends '', which the back end refuses with its message. */
  validityYears: number | ''
  storeType: string
  cn: string
  ou: string
  o: string
  l: string
  st: string
  c: string
}
