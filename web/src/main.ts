import { createApp } from 'vue'
import App from './App.vue'
import { holdBlinks } from './blinks'
import { FIRST_FACES, fontsReady } from './fontsReady'
import { placeholdHeads } from './heads'
import './styles/index.css'

placeholdHeads(document)
holdBlinks(document)
void fontsReady(document.fonts, FIRST_FACES, 800).then(() => createApp(App).mount('#app'))
