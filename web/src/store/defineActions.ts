import type { AppController } from './controller'

// Wraps an action module: `this` in every method is the controller.
export function defineActions<T extends object>(methods: T & ThisType<AppController>): T {
  return methods
}
