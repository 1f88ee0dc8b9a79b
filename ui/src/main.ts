import { createApp } from 'vue'
import App from './App.vue'
import { reportUncaughtErrors } from './errorReporting'
import { guardWindowDrops } from './host'
import './styles/global.css'

guardWindowDrops()
const app = createApp(App)
reportUncaughtErrors(app)
app.mount('#app')
