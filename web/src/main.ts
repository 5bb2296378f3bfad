import { createApp } from 'vue'
import App from './App.vue'
import { FIRST_FACES, fontsReady } from './fontsReady'
import './styles/index.css'

void fontsReady(document.fonts, FIRST_FACES, 800).then(() => createApp(App).mount('#app'))
