// The last net under the interface: an error no page caught (in a component,
// a watcher, or a promise nobody awaited) is shown as an error toast instead of
// vanishing into the console.
import type { App } from 'vue'
import { errorText, toast } from './stores'

function report(err: unknown) {
  console.error(err)
  toast(errorText(err), 'error')
}

export function reportUncaughtErrors(app: App, target: Window = window) {
  app.config.errorHandler = (err) => report(err)
  target.addEventListener('unhandledrejection', (event) => {
    event.preventDefault()
    report(event.reason)
  })
}
