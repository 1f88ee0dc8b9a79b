// Whole records of the core for tests: every field empty (false, [] or null)
// unless the test gives it. Nested records take their own partial fields.
import type {
  AndroidInfo,
  AndroidSigning,
  EndpointFinding,
  EnvReport,
  IosInfo,
  MacosInfo,
  ProjectInfo,
  Settings,
  WindowsInfo,
} from '../src/stores/types'

export function androidSigning(fields: Partial<AndroidSigning> = {}): AndroidSigning {
  return {
    keyPropertiesFile: 'android/key.properties',
    keyProperties: false,
    gradlePatched: false,
    debugFallback: false,
    storeFile: '',
    storeFileExists: false,
    keyAlias: '',
    ...fields,
  }
}

export function androidInfo(fields: Partial<AndroidInfo> = {}): AndroidInfo {
  return {
    applicationId: '',
    namespace: '',
    label: '',
    gradleFile: '',
    kotlinDsl: false,
    adaptiveIcon: false,
    signing: androidSigning(),
    ...fields,
  }
}

export function iosInfo(fields: Partial<IosInfo> = {}): IosInfo {
  return { bundleId: '', displayName: '', teamId: '', ...fields }
}

export function macosInfo(fields: Partial<MacosInfo> = {}): MacosInfo {
  return { bundleId: '', productName: '', copyright: '', ...fields }
}

export function windowsInfo(fields: Partial<WindowsInfo> = {}): WindowsInfo {
  return { binaryName: '', windowTitle: '', productName: '', companyName: '', copyright: '', ...fields }
}

export function projectInfo(fields: Partial<ProjectInfo> = {}): ProjectInfo {
  return {
    path: '',
    pubName: '',
    description: '',
    versionName: '',
    buildNumber: '',
    appName: '',
    platforms: [],
    android: null,
    ios: null,
    macos: null,
    windows: null,
    icon: null,
    fieldPlaces: [],
    namesFromBuildSettings: [],
    ...fields,
  }
}

export function settingsRecord(fields: Partial<Settings> = {}): Settings {
  return {
    flutterPath: '',
    outputDir: '',
    recentProjects: [],
    projectPrefs: {},
    ai: { provider: 'deepseek', apiKey: '', baseUrl: '', model: '' },
    remote: { host: '', user: '', port: 22 },
    ...fields,
  }
}

export function envReport(fields: Partial<EnvReport> = {}): EnvReport {
  return {
    os: '',
    flutterPath: '',
    flutterVersion: '',
    dartVersion: '',
    keytool: '',
    androidSdk: '',
    xcode: '',
    xcodeInstalled: false,
    cocoapods: '',
    homebrew: '',
    git: '',
    visualStudio: '',
    errors: [],
    downloadSources: [],
    ...fields,
  }
}

export function endpointFinding(fields: Partial<EndpointFinding> = {}): EndpointFinding {
  return { file: '', line: 0, name: '', value: '', kind: 'dart', likely: true, snippet: '', ...fields }
}
