// Whole records of the core for tests: every field empty (false, [] or null)
// unless the test gives it.
import type { EndpointFinding, EnvReport, ProjectInfo } from '../src/stores/types'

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
    ...fields,
  }
}

export function endpointFinding(fields: Partial<EndpointFinding> = {}): EndpointFinding {
  return { file: '', line: 0, name: '', value: '', kind: 'dart', likely: true, snippet: '', ...fields }
}
