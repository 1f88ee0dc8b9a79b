import { appStore, reloadSettings } from './app'
import { attempt } from './toasts'
import { commandApi } from './commands'
import { resetBuild } from './build'

/** Opens a project folder; resolves false (after an error toast) when it cannot be opened. */
export async function openProject(path: string): Promise<boolean> {
  appStore.loadingProject = true
  try {
    const opened = await attempt(async () => {
      appStore.project = await commandApi.loadProject(path)
      // Opening moved the project to the top of the recent list in the settings.
      await reloadSettings()
      resetBuild()
      return true
    })
    return opened ?? false
  } finally {
    appStore.loadingProject = false
  }
}

/** Reads the open project again after a page changed its files. */
export async function reloadProject() {
  if (!appStore.project) return
  appStore.project = await commandApi.loadProject(appStore.project.path)
}
