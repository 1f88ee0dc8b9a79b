import { invoke } from '../host'
import type {
  AccountStatus,
  Agreement,
  BuildRequest,
  Change,
  ConfigChange,
  ConfigUpdate,
  DiagnoseRequest,
  Diagnosis,
  EndpointFinding,
  EnvReport,
  GlobalSettings,
  IconOptions,
  KeystoreInfo,
  KeystoreRequest,
  LoginTicket,
  ProjectInfo,
  ProjectPrefs,
  RemoteCheckResult,
  RemoteMac,
  Settings,
} from './types'

// One method per back-end command, each sending exactly the argument keys the
// command reads, its parameters in the same order. A failed command rejects
// with the back end's message string. The contract test (tests/contract/)
// checks these wrappers against the core's list of commands.
export const commandApi = {
  checkEnv: () => invoke<EnvReport>('check_env'),
  getSettings: () => invoke<Settings>('get_settings'),
  saveSettings: (value: Settings) => invoke<null>('save_settings', { value }),
  /** Stores the fields `after` changes from `before`; false, with nothing stored, when one was changed meanwhile. */
  changeSettings: (before: GlobalSettings, after: GlobalSettings) => invoke<boolean>('change_settings', { before, after }),
  saveProjectPrefs: (path: string, prefs: ProjectPrefs) => invoke<null>('save_project_prefs', { path, prefs }),
  removeRecent: (path: string) => invoke<null>('remove_recent', { path }),
  loadProject: (path: string) => invoke<ProjectInfo>('load_project', { path }),
  saveProjectConfig: (path: string, update: ConfigUpdate) => invoke<ConfigChange[]>('save_project_config', { path, update }),
  readImage: (path: string) => invoke<string>('read_image', { path }),
  generateIcons: (path: string, options: IconOptions) => invoke<string[]>('generate_icons', { path, options }),
  generateKeystore: (request: KeystoreRequest) => invoke<KeystoreInfo>('generate_keystore', { request }),
  keystoreInfo: (storeFile: string, password: string, alias: string) =>
    invoke<KeystoreInfo>('keystore_info', { storeFile, password, alias }),
  projectKeystoreInfo: (path: string) => invoke<KeystoreInfo | null>('project_keystore_info', { path }),
  applySigning: (path: string, storeFile: string, alias: string, storePassword: string, keyPassword: string) =>
    invoke<string[]>('apply_signing', { path, storeFile, alias, storePassword, keyPassword }),
  startBuild: (request: BuildRequest) => invoke<null>('start_build', { request }),
  cancelBuild: () => invoke<null>('cancel_build'),
  startSetup: (items: string[]) => invoke<null>('start_setup', { items }),
  aiTest: () => invoke<string>('ai_test'),
  aiDiagnose: (request: DiagnoseRequest) => invoke<Diagnosis>('ai_diagnose', { request }),
  aiRunStep: (command: string, cwd: string) => invoke<null>('ai_run_step', { command, cwd }),
  scanEndpoints: (path: string) => invoke<EndpointFinding[]>('scan_endpoints', { path }),
  applyEndpoints: (path: string, changes: Change[]) => invoke<string[]>('apply_endpoints', { path, changes }),
  remoteCheck: (remote: RemoteMac) => invoke<RemoteCheckResult>('remote_check', { remote }),
  remotePublicKey: () => invoke<string>('remote_public_key'),
  remoteAuthorize: (remote: RemoteMac) => invoke<null>('remote_authorize', { remote }),
  cloudAccount: () => invoke<AccountStatus>('cloud_account'),
  cloudAgreement: () => invoke<Agreement>('cloud_agreement'),
  quitApp: () => invoke<never>('quit_app'),
  cloudWebLoginStart: () => invoke<LoginTicket>('cloud_web_login_start'),
  cloudWebLoginPoll: (ticket: string) => invoke<AccountStatus | null>('cloud_web_login_poll', { ticket }),
  cloudLogout: () => invoke<null>('cloud_logout'),
}

/** One line of text for any failure value. */
export function errorText(error: unknown): string {
  if (typeof error === 'string') return error
  if (error instanceof Error) return error.message
  return JSON.stringify(error) ?? String(error)
}
