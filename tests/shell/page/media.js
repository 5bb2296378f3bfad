// Plays the page's own sound as the launcher's page does and reports each step.
const vdh = window.__VDH__;
const within = (p, ms) => Promise.race([p, new Promise((res) => setTimeout(() => res('timed out'), ms))]);
const once = (target, type) => new Promise((res) => target.addEventListener(type, () => res(true), { once: true }));

// The contexts the page's sounds create, to see whether one runs in silence.
const contexts = [];
const NativeContext = window.AudioContext;
window.AudioContext = class extends NativeContext {
  constructor(...args) {
    super(...args);
    contexts.push(this);
  }
};
const settles = async (want, ms) => {
  for (const end = Date.now() + ms; Date.now() < end; await new Promise((res) => setTimeout(res, 20)))
    if (contexts.length && contexts.every((c) => c.state === want)) return want;
  return contexts.map((c) => c.state).join(',') || 'no context';
};

async function main() {
  const r = {};
  const sound = new Audio('/sounds/match-found.wav');
  r.canplaythrough = await within(once(sound, 'canplaythrough'), 15000);
  r.readyState = sound.readyState;
  r.duration = Math.round(sound.duration * 1000);
  const ended = once(sound, 'ended');
  r.play = await within(sound.play().then(() => 'resolved', (e) => `rejected: ${e.name}`), 15000);
  r.paused = sound.paused;
  r.ended = await within(ended, 5000);
  r.afterEnd = await settles('suspended', 3000);

  // Played again from the start, as a second offer does.
  sound.currentTime = 0;
  r.again = await within(sound.play().then(() => 'resolved', (e) => `rejected: ${e.name}`), 5000);
  r.whilePlaying = contexts.map((c) => c.state).join(',');
  sound.pause();
  r.afterPause = await settles('suspended', 3000);

  const missing = new Audio('/sounds/none.wav');
  r.missingError = await within(once(missing, 'error'), 5000);
  r.missingPlay = await within(missing.play().then(() => 'resolved', (e) => `rejected: ${e.name}`), 5000);

  // Anything not on the page's origin stays a real media element.
  r.outsideIsElement = new Audio('https://127.0.0.1:9/x.wav') instanceof HTMLAudioElement;
  await vdh.invoke('report', { stage: 'done', results: r });
}

main().catch((e) => vdh.invoke('report', { stage: 'failed', error: String(e) }));
