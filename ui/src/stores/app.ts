// The application's start-up state: the page shown, the open project, the
// settings and the environment report.
import { reactive } from 'vue'
import { commandApi, errorText } from './commands'
import type { EnvReport, ProjectInfo, Settings } from './types'

export type PageId = 'home' | 'info' | 'api' | 'icons' | 'signing' | 'build' | 'settings'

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
})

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
