import type { Component } from 'vue'
import type { PageId } from './stores'
import AppInfoPage from './pages/AppInfoPage.vue'
import Build from './pages/Build.vue'
import Endpoints from './pages/Endpoints.vue'
import Icons from './pages/Icons.vue'
import ProjectPage from './pages/ProjectPage.vue'
import SettingsPage from './pages/SettingsPage.vue'
import Signing from './pages/Signing.vue'

export interface NavItem {
  id: PageId
  label: string
  icon: string
  needsProject: boolean
  /** The page; a row without one is left out of the navigation until its page exists. */
  component: Component | null
}

// The sidebar's pages, in display order. To add a page, import its component
// and put it into its row (see ui/README.md).
export const navTable: NavItem[] = [
  { id: 'home', label: '项目', icon: 'home', needsProject: false, component: ProjectPage },
  { id: 'info', label: '应用信息', icon: 'info', needsProject: true, component: AppInfoPage },
  { id: 'api', label: '接口地址', icon: 'link', needsProject: true, component: Endpoints },
  { id: 'icons', label: '图标生成', icon: 'image', needsProject: true, component: Icons },
  { id: 'signing', label: '安卓签名', icon: 'key', needsProject: true, component: Signing },
  { id: 'build', label: '一键打包', icon: 'box', needsProject: true, component: Build },
  { id: 'settings', label: '设置', icon: 'gear', needsProject: false, component: SettingsPage },
]

export function availablePages(table: NavItem[] = navTable): NavItem[] {
  return table.filter((item) => item.component !== null)
}
