// What the content-security policy lets the page do, against stand-ins that would answer
// every request; reports through the test-only command "report". window.op() lets the
// test call the granted window operations one by one.
const vdh = window.__VDH__;
const within = (p, ms) => Promise.race([p, new Promise((res) => setTimeout(() => res('timed out'), ms))]);

const picture = (src) =>
  within(
    new Promise((res) => {
      const img = new Image();
      img.onload = () => res('loaded');
      img.onerror = () => res('blocked');
      img.src = src;
    }),
    10000,
  );

const script = (setup) =>
  within(
    new Promise((res) => {
      const s = document.createElement('script');
      setup(s);
      s.onload = () => res('loaded');
      s.onerror = () => res('blocked');
      document.head.append(s);
      // An inline script runs at once or never.
      if (!s.src) setTimeout(() => res(window.dynamicInlineRan ? 'ran' : 'blocked'), 200);
    }),
    10000,
  );

window.lastOp = 'none';
window.op = (name, args) => {
  window.lastOp = 'pending';
  vdh.invoke(`plugin:window|${name}`, args).then(
    () => { window.lastOp = 'ok'; },
    (e) => { window.lastOp = `refused: ${e}`; },
  );
};

async function main() {
  const t = await vdh.invoke('targets');
  const r = {};
  r.inline = window.inlineRan === true ? 'ran' : 'blocked';
  r.dynamicInline = await script((s) => { s.textContent = 'window.dynamicInlineRan = true;'; });
  r.outsideScript = await script((s) => { s.src = `${t.https}/outside.js`; });
  r.ownScript = await script((s) => { s.src = '/own.js'; });
  r.httpPicture = await picture(`${t.http}/pic.png`);
  r.httpsPicture = await picture(`${t.https}/pic.png`);
  r.dataPicture = await picture(t.data);
  r.fetch = await within(fetch(`${t.https}/connect`).then(() => 'loaded', () => 'blocked'), 10000);
  r.ws = await within(
    new Promise((res) => {
      try {
        const ws = new WebSocket(`${t.https.replace('https', 'wss')}/socket`);
        ws.onopen = () => res('open');
        ws.onerror = () => res('blocked');
      } catch (e) {
        res('blocked');
      }
    }),
    10000,
  );
  r.popup = window.open(`${t.https}/popup`) === null ? 'none' : 'opened';
  await vdh.invoke('report', { stage: 'done', results: r });
}

main().catch((e) => vdh.invoke('report', { stage: 'failed', error: String(e) }));
