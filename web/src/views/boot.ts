// Terms and boot screen.
import { t } from '../locale'
import type { ViewContext } from './context'

// The five boot steps' texts, looked up once (a change of language reloads the page).
export const bootSteps: readonly string[] = ['boot.updating', 'boot.java', 'boot.minecraft', 'boot.forge', 'boot.vdh'].map(
  (key) => t(key),
)

export function bootView(x: ViewContext) {
  const { c, s } = x
  const b = s.boot
  return {
    bootLabel: b.failed ? t('boot.failed') : `${bootSteps[b.step] ?? ''}… ${Math.round(b.frac * 100)}%`,
    bootStepNo: t('boot.step', { n: b.step + 1, total: bootSteps.length }),
    bootPct: Math.round(((b.step + b.frac) / bootSteps.length) * 100),
    bootDetail: b.detail,
    bootDetailColor: b.failed ? '#ff6a4d' : '#9a9fc1',
    bootFailed: b.failed,
    onBootRetry: () => void (b.repair ? c.repair() : c.start()),
  }
}

export function termsView({ c }: ViewContext) {
  return {
    onOpenTerms: () => void c.openTerms(),
    onDeclineTerms: () => c.declineTerms(),
    onAcceptTerms: () => void c.acceptTerms(),
  }
}
