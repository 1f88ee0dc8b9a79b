import { createApp } from 'vue'
import App from './App.vue'
import { guardWindowDrops } from './host'
import './styles/global.css'

guardWindowDrops()
createApp(App).mount('#app')
