import { createApp } from 'vue'
import App from './App.vue'
import { holdAnimations } from './held'
import { FIRST_FACES, fontsReady } from './fontsReady'
import { placeholdHeads } from './heads'
import './styles/index.css'

placeholdHeads(document)
holdAnimations(document)
void fontsReady(document.fonts, FIRST_FACES, 800).then(() => createApp(App).mount('#app'))
