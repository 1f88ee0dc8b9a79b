// The Signing page's pure parts: its two forms, their first values, the
// random password and the request sent for a new keystore.
import { joinPath, type AndroidSigning, type KeystoreRequest, type ProjectInfo } from '../stores'

export interface KeystoreForm {
  output: string
  alias: string
  password: string
  confirm: string
  validityYears: number | string
  storeType: string
  cn: string
  o: string
  ou: string
  l: string
  st: string
  c: string
  apply: boolean
}

export interface KeystoreImportForm {
  storeFile: string
  password: string
  alias: string
  keyPassword: string
}

/** Writes a keystore into the project's signing (both forms of the page use it). */
export type ApplySigning = (storeFile: string, alias: string, storePassword: string, keyPassword: string) => Promise<void>

/** The `signing` record of the project's android record; none without an android folder. */
export function signingState(project: ProjectInfo | null): AndroidSigning | null {
  return project?.android?.signing ?? null
}

/** The properties file that applying a keystore writes and wires into the Gradle file. */
export const APPLIED_PROPERTIES_FILE = 'android/key.properties'

/**
 * The properties file the project's Gradle code signs from when it is another
 * one than APPLIED_PROPERTIES_FILE: applying is then refused, so as not to leave
 * two signing configurations. Null when applying can go ahead.
 */
export function ownPropertiesFile(state: AndroidSigning | null): string | null {
  return state && state.keyPropertiesFile !== APPLIED_PROPERTIES_FILE ? state.keyPropertiesFile : null
}

export function isConfigured(state: AndroidSigning | null): boolean {
  return !!state && state.gradlePatched && state.storeFileExists
}

/**
 * The Gradle file gives the release build, whatever the properties file, a
 * signing configuration read from it, and the file does not exist: Gradle
 * then fails a release build ("Keystore file not set"). One that takes the
 * release signing only while the file exists signs with the debug key.
 */
export function signingFileMissing(state: AndroidSigning | null): boolean {
  return !!state && state.gradlePatched && !state.keyProperties && !state.debugFallback
}

/**
 * The Gradle file signs the release build with a keystore that is not there:
 * its properties file is missing (and the build does not fall back to the
 * debug key then), names no keystore or names one that does not exist.
 * Gradle then fails a release build ("Keystore file … not found for signing
 * config 'release'").
 */
export function releaseBuildFails(state: AndroidSigning | null): boolean {
  if (!state || !state.gradlePatched || state.storeFileExists) return false
  return state.keyProperties || !state.debugFallback
}

export function newKeystoreForm(projectPath: string, pubName: string): KeystoreForm {
  return {
    output: joinPath(projectPath, 'android', 'app', `${pubName}.jks`),
    alias: 'upload',
    password: '',
    confirm: '',
    validityYears: 100,
    storeType: 'PKCS12',
    cn: '',
    o: '',
    ou: '',
    l: '',
    st: '',
    c: 'CN',
    apply: true,
  }
}

export function newImportForm(): KeystoreImportForm {
  return { storeFile: '', password: '', alias: '', keyPassword: '' }
}

// Capital letters without I and O, small letters without l and o, digits 2 to 9.
export const PASSWORD_ALPHABET = 'ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnpqrstuvwxyz23456789'

/** 16 characters drawn from the platform's cryptographic random source. */
export function randomPassword(source: Crypto = crypto): string {
  const numbers = source.getRandomValues(new Uint32Array(16))
  return Array.from(numbers, (n) => PASSWORD_ALPHABET[n % PASSWORD_ALPHABET.length]).join('')
}

export const VALIDITY_MESSAGE = '有效期要填 1 到 100 之间的整数（年），例如 100'

/** The validity box as whole years from 1 to 100; null for anything else, an emptied box included. */
export function validityYears(value: number | string): number | null {
  const years = typeof value === 'number' ? value : Number.NaN
  return Number.isInteger(years) && years >= 1 && years <= 100 ? years : null
}

/** The form's fields as they stand, with the validity the page has checked. */
export function keystoreRequest(form: KeystoreForm, years: number): KeystoreRequest {
  return {
    output: form.output,
    alias: form.alias,
    password: form.password,
    validityYears: years,
    storeType: form.storeType,
    cn: form.cn,
    ou: form.ou,
    o: form.o,
    l: form.l,
    st: form.st,
    c: form.c,
  }
}
