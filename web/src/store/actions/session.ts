// Sign-in and sign-out.
import { defineActions } from '../defineActions'

export const sessionActions = defineActions({})
