// How the browser draws text around a name from a file: a plain script (no module) that the page
// tests evaluate in the page and the export worker, and the smoke test puts before its script
// in the real window.
//   textLefts(root, text)  the left edges of the characters of `text` as drawn, from the first
//                          text node under `root` that holds it (null when none does)
//   canvasKeepsOrder()     whether a canvas ends a right-to-left override at the marks the page
//                          puts around a name, the digits after it on the page's side ({isolated:
//                          true}), and turns them without the marks ({open: false})

function textLefts(root, text) {
  const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
  for (let n = walker.nextNode(); n; n = walker.nextNode()) {
    const at = n.data.indexOf(text);
    if (at < 0) continue;
    return [...text].map((_, i) => {
      const r = document.createRange();
      r.setStart(n, at + i);
      r.setEnd(n, at + i + 1);
      return r.getBoundingClientRect().left;
    });
  }
  return null;
}

function canvasKeepsOrder() {
  const pixels = (text) => {
    const g = new OffscreenCanvas(240, 40).getContext('2d');
    g.font = '20px sans-serif';
    g.fillText(text, 10, 28);
    return g.getImageData(0, 0, 240, 40).data;
  };
  const same = (a, b) => a.every((v, i) => v === b[i]);
  const shown = pixels('[ba 12]');
  return {
    isolated: same(pixels('[\u200e\u2068\u202eab\u202c\u2069\u200e 12]'), shown),
    open: same(pixels('[\u202eab 12]'), shown),
  };
}
