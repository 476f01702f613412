'use strict';
// The gallery: a grid of the loaded files' thumbnails over the picture, each
// named; a click (or Enter) opens the file in the viewer, the arrows move
// among them, Esc closes it. The thumbnails are drawn one after another in
// the background (Scrollglass.thumbnails) as the files come in.
window.Scrollglass = window.Scrollglass || {};
Scrollglass.gallery = (() => {
  const kWidth = 160;  // dots across a thumbnail, as sg-render --thumbnail=160

  const element = (tag, props, ...children) => {
    const e = Object.assign(document.createElement(tag), props);
    e.append(...children);
    return e;
  };

  // root: the gallery's element; toggle: its button; drawer: a
  // Scrollglass.thumbnails drawer; read(host): the file's bytes; go(host):
  // open it in the viewer; back(): the keys back to the picture; current():
  // the file shown.
  function create({ root, toggle, drawer, read, go, back, current }) {
    const grid = root.querySelector('ul');
    let made = 0;  // sets of thumbnails begun; a later set stops an earlier one
    let drawn = 0;  // thumbnails of the current set drawn so far

    function open(shown) {
      root.hidden = false;
      toggle.setAttribute('aria-expanded', 'true');
      const here = grid.querySelector(`li[data-host="${CSS.escape(shown || '')}"] button`) || grid.querySelector('button');
      if (here) here.focus();
    }
    function close() {
      root.hidden = true;
      toggle.setAttribute('aria-expanded', 'false');
      back();
    }

    // The arrows move the focus by one, or by a row of the grid.
    root.addEventListener('keydown', (event) => {
      const buttons = [...grid.querySelectorAll('button')];
      const at = buttons.indexOf(document.activeElement);
      if (event.code === 'Escape') { event.preventDefault(); close(); return; }
      if (at < 0) return;
      const top = (b) => b.getBoundingClientRect().top;
      const across = Math.max(1, buttons.filter((b) => Math.abs(top(b) - top(buttons[0])) < 1).length);
      const step = { ArrowLeft: -1, ArrowRight: 1, ArrowUp: -across, ArrowDown: across,
        Home: -at, End: buttons.length - 1 - at }[event.code];
      if (step === undefined) return;
      event.preventDefault();
      buttons[Math.min(buttons.length - 1, Math.max(0, at + step))].focus();
    });

    // The files held ([host name, DOS name]): a thumbnail of each, drawn in
    // turn, as made when asMade.
    async function setFiles(held, asMade) {
      const set = ++made;
      drawn = 0;
      const items = held.map(([host]) => {
        const canvas = element('canvas', { width: kWidth, height: Math.round(kWidth * 400 / 720) });
        canvas.setAttribute('aria-hidden', 'true');
        const button = element('button', { type: 'button' }, canvas, element('span', {}, host));
        button.addEventListener('click', () => { close(); go(host); });
        const item = element('li', {}, button);
        item.dataset.host = host;
        return { host, item, canvas };
      });
      grid.replaceChildren(...items.map(({ item }) => item));
      for (const { host, item, canvas } of items) {
        let bytes;
        try {
          bytes = read(host);
        } catch (e) {
          continue;  // gone from the machine's DOS meanwhile
        }
        const picture = await drawer.render({ name: host, bytes, width: kWidth, asMade });
        if (set !== made) return;
        if (picture && picture.pixels) {
          canvas.width = picture.width;
          canvas.height = picture.height;
          canvas.getContext('2d').putImageData(new ImageData(picture.pixels, picture.width, picture.height), 0, 0);
          item.dataset.drawn = 'yes';
        } else {
          item.dataset.drawn = 'no';
          item.title = picture && picture.why ? `No thumbnail: ${picture.why}` : 'No thumbnail';
        }
        ++drawn;
      }
    }

    toggle.addEventListener('click', () => (root.hidden ? open(current()) : close()));
    return { setFiles, open, close, drawn: () => drawn, isOpen: () => !root.hidden };
  }

  return { create };
})();
