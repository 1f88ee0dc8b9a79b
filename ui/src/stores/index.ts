// The interface's shared state: one instance per page load, used by every
// component. Components import from here, never from the modules behind it.
export * from './types'
export * from './commands'
export * from './app'
export * from './format'
export * from './prefs'
export * from './endpointPresets'
export * from './logBuffer'
export * from './build'
export * from './setup'
export * from './repairStep'
export * from './project'
export * from './events'
