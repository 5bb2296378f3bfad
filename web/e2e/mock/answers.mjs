// Answers of a healthy back end for the start-up, for scenarios to start from and override.
export const bootInfo = { version: '0.1.27', required: false, update: null, website: 'https://vardenholt.net' }
export const version = { minecraft: '1.20.1', forge: '47.2.0', mods: [], minLauncherVersion: '0.1.0', rankedEnabled: true }
export const steve = { uuid: '0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0', name: 'Steve_Builder', rank: 'Gold', points: 1240 }

// Local storage of a player who accepted the terms before.
export const termsAccepted = { 'vdh.termsAccepted': '1' }

// boot, the version record, install and resume (no stored sign-in), plus the small commands.
export function startAnswers(extra = {}) {
  return {
    game_dir: '/home/player/.local/share/net.vardenholt.launcher/game',
    boot: bootInfo,
    api: version,
    install: version,
    resume: null,
    cancel_login: null,
    logout: null,
    open: null,
    ...extra,
  }
}
