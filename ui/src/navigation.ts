import { defineAsyncComponent, type Component } from 'vue'
import type { PageId } from './stores'
import ProjectPage from './pages/ProjectPage.vue'

export interface NavItem {
  id: PageId
  label: string
  icon: string
  needsProject: boolean
  /** One page for every project (its cached instance is not the open project's). */
  sharedByProjects?: true
  component: Component
}

// The first page is part of the start-up script; every other page is a
// script of its own, loaded when it is first opened.
const later = (load: () => Promise<{ default: Component }>) => defineAsyncComponent(load)

// The sidebar's pages, in display order. To add a page, put its row here
// (see ui/README.md).
export const navTable: NavItem[] = [
  { id: 'home', label: '项目', icon: 'home', needsProject: false, component: ProjectPage },
  { id: 'info', label: '应用信息', icon: 'info', needsProject: true, component: later(() => import('./pages/AppInfoPage.vue')) },
  { id: 'api', label: '接口地址', icon: 'link', needsProject: true, component: later(() => import('./pages/Endpoints.vue')) },
  { id: 'icons', label: '图标生成', icon: 'image', needsProject: true, component: later(() => import('./pages/Icons.vue')) },
  { id: 'signing', label: '安卓签名', icon: 'key', needsProject: true, component: later(() => import('./pages/Signing.vue')) },
  { id: 'build', label: '一键打包', icon: 'box', needsProject: true, component: later(() => import('./pages/Build.vue')) },
  {
    id: 'settings',
    label: '设置',
    icon: 'gear',
    needsProject: false,
    sharedByProjects: true,
    component: later(() => import('./pages/SettingsPage.vue')),
  },
]
