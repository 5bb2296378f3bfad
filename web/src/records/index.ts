export * from './types'
export * from './requests'
export * from './constants'
export * from './readers'
