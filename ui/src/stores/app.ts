import { computed, reactive } from 'vue'
import { commandApi, errorText } from './commands'
import type { AccountStatus, Agreement, EnvReport, ProjectInfo, Settings } from './types'

export type PageId = 'home' | 'info' | 'api' | 'icons' | 'signing' | 'build' | 'settings'
export type ToastType = 'ok' | 'info' | 'error'

export interface Toast {
  id: number
  text: string
  type: ToastType
}

export const appStore = reactive({
  page: 'home' as PageId,
  project: null as ProjectInfo | null,
  settings: {
    flutterPath: '',
    outputDir: '',
    recentProjects: [],
    projectPrefs: {},
    ai: { provider: 'deepseek', apiKey: '', baseUrl: '', model: '' },
    remote: { host: '', user: '', port: 22 },
  } as Settings,
  env: null as EnvReport | null,
  envLoading: false,
  /** The message of the last failed `check_env`; empty after a good one. */
  envError: '',
  loadingProject: false,
  toasts: [] as Toast[],
})

export const accountStore = reactive({
  status: null as AccountStatus | null,
  checking: false,
})

export const AGREEMENT_STORAGE_KEY = 'ksb:agreementVersion'

function storedAgreementVersion(): string {
  try {
    return localStorage.getItem(AGREEMENT_STORAGE_KEY) ?? ''
  } catch {
    return ''
  }
}

export const agreementStore = reactive({
  data: null as Agreement | null,
  accepted: storedAgreementVersion(),
  viewing: false,
})

/**
 * The agreement dialog that stands over the window: "accept" while a version
 * the user has not accepted is loaded, else "read" while it is opened for
 * reading, else none.
 */
export const agreementDialog = computed<'accept' | 'read' | null>(() => {
  const data = agreementStore.data
  if (data !== null && data.version !== agreementStore.accepted) return 'accept'
  return agreementStore.viewing && data !== null ? 'read' : null
})

// A short toast stays its type's time; a longer one as long as it takes to
// read it (about five characters a second, a second to notice it).
const TOAST_LIFETIME_MS: Record<ToastType, number> = { error: 6000, ok: 3000, info: 3000 }
const TOAST_NOTICE_MS = 1000
const TOAST_MS_PER_CHARACTER = 200
let lastToastId = 0

function toastLifetime(text: string, type: ToastType): number {
  const reading = TOAST_NOTICE_MS + Array.from(text).length * TOAST_MS_PER_CHARACTER
  return Math.max(TOAST_LIFETIME_MS[type] ?? 3000, reading)
}

export function toast(text: string, type: ToastType = 'ok') {
  const id = ++lastToastId
  appStore.toasts.push({ id, text, type })
  setTimeout(() => {
    const index = appStore.toasts.findIndex((t) => t.id === id)
    if (index >= 0) appStore.toasts.splice(index, 1)
  }, toastLifetime(text, type))
}

/**
 * Runs the work; a failure becomes an error toast and the result `undefined`.
 * Work whose failure the page shows otherwise (inline text, a log line)
 * keeps its own try/catch.
 */
export async function attempt<T>(work: () => Promise<T>): Promise<T | undefined> {
  try {
    return await work()
  } catch (err) {
    toast(errorText(err), 'error')
    return undefined
  }
}

export async function refreshAccount(): Promise<AccountStatus | null> {
  accountStore.checking = true
  try {
    await attempt(async () => {
      accountStore.status = await commandApi.cloudAccount()
    })
  } finally {
    accountStore.checking = false
  }
  return accountStore.status
}

export async function logoutAccount() {
  await commandApi.cloudLogout()
  accountStore.status = await commandApi.cloudAccount()
}

export async function loadAgreement() {
  try {
    agreementStore.data = await commandApi.cloudAgreement()
  } catch {
    // Without an agreement the interface simply shows none.
  }
}

export function acceptAgreement() {
  if (!agreementStore.data) return
  agreementStore.accepted = agreementStore.data.version
  try {
    localStorage.setItem(AGREEMENT_STORAGE_KEY, agreementStore.accepted)
  } catch {
    // Storage refused: the acceptance holds for this session only.
  }
}

export async function reloadSettings() {
  appStore.settings = await commandApi.getSettings()
}

export async function refreshEnv() {
  appStore.envLoading = true
  try {
    appStore.env = await commandApi.checkEnv()
    appStore.envError = ''
  } catch (err) {
    appStore.envError = errorText(err)
    throw err
  } finally {
    appStore.envLoading = false
  }
}
