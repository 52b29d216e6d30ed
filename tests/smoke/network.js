// Run by korvane-probe in the real window, with LISTENER (an http URL of a loopback listener that
// counts what reaches it) put before it: the page's every way out to the network. Each attempt
// settles on its own event; the result is how each ended, the content security policy's reports,
// and what the page still loads from its own scheme.
const host = new URL(LISTENER).host;
const violations = [];
document.addEventListener('securitypolicyviolation', (e) => violations.push(e.effectiveDirective));
const settle = (start) => new Promise((resolve) => start(resolve)).catch((e) => `refused (${e?.name})`);
const element = (tag, attributes) =>
  settle((resolve) => {
    const e = document.createElement(tag);
    e.onload = () => resolve('loaded');
    e.onerror = () => resolve('refused');
    Object.assign(e, attributes);
    document.head.append(e);
  });
const out = {};
out.fetch = await settle((resolve) =>
  fetch(`${LISTENER}fetch`).then(
    () => resolve('reached'),
    (e) => resolve(`refused (${e.name})`),
  ),
);
out.image = await settle((resolve) => {
  const image = new Image();
  image.onload = () => resolve('loaded');
  image.onerror = () => resolve('refused');
  image.src = `${LISTENER}image.png`;
});
out.webSocket = await settle((resolve) => {
  const socket = new WebSocket(`ws://${host}/socket`);
  socket.onopen = () => resolve('open');
  // A connection that the load filter blocks reports its error, and no close.
  socket.onerror = socket.onclose = () => resolve('refused');
});
out.script = await element('script', { src: `${LISTENER}script.js` });
out.moduleImport = await settle((resolve) =>
  import(`${LISTENER}module.js`).then(
    () => resolve('loaded'),
    (e) => resolve(`refused (${e.name})`),
  ),
);
out.styleSheet = await element('link', { rel: 'stylesheet', href: `${LISTENER}style.css` });
out.violations = [...new Set(violations)].sort();
// Its own scheme still serves it.
out.ownScheme = await fetch(document.querySelector('link[rel=icon]').href).then((r) => r.status);
return out;
