// The play screen: solo games and queues.
import { defineActions } from '../defineActions'

export const playActions = defineActions({})
