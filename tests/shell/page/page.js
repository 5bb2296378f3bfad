// Drives the bridge from a page served through the app:// scheme and reports what it saw
// through the test-only command "report".
const vdh = window.__VDH__;
const results = {};

const settle = async (p) => {
  try {
    return { ok: true, value: await p };
  } catch (e) {
    return { ok: false, value: typeof e === 'string' ? e : String(e) };
  }
};
const within = (p, ms) => Promise.race([p, new Promise((res) => setTimeout(() => res('timed out'), ms))]);

async function main() {
  results.bridge = typeof vdh;
  results.echo = await settle(vdh.invoke('echo', { text: 'ü ✓ \u2028 </script> "\\ 😀', n: 5 }));
  results.noArgs = await settle(vdh.invoke('echo'));
  results.gameDir = await settle(vdh.invoke('game_dir'));
  results.slow = await settle(vdh.invoke('slow_echo', { v: 1 }));
  results.unknown = await settle(vdh.invoke('nope'));
  results.argsArray = await settle(vdh.invoke('open', [1, 2]));
  results.bytes = await settle(vdh.invoke('open', new Uint8Array([1, 2, 3])));
  results.setSize = await settle(vdh.invoke('plugin:window|set_size', { width: 10, height: 10 }));
  results.attention = await settle(vdh.invoke('plugin:window|request_user_attention', { value: 'critical' }));

  const progress = new Promise((res) => vdh.listen('progress', (e) => res(e)));
  results.emit = await settle(vdh.invoke('emit_progress'));
  results.event = await within(progress, 10000);

  // What a frame or page without the document-start script could send.
  const channel = window.webkit.messageHandlers.vdh;
  channel.postMessage(JSON.stringify({ id: 1, cmd: 'forged', token: 'guess' }));
  channel.postMessage(JSON.stringify({ id: 2, cmd: 'forged' }));

  results.eval = (() => {
    try {
      // eslint-disable-next-line no-eval
      eval('1');
      return 'allowed';
    } catch {
      return 'blocked';
    }
  })();
  results.fetch = await settle(within(fetch('https://127.0.0.1:9/').then(() => 'loaded'), 5000));
  results.missingImage = await within(
    new Promise((res) => {
      const img = new Image();
      img.onload = () => res('loaded');
      img.onerror = () => res('error');
      img.src = '/missing.png';
    }),
    5000,
  );

  await vdh.invoke('report', { stage: 'done', results });
}

main().catch((e) => vdh.invoke('report', { stage: 'failed', error: String(e) }));
