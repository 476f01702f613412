'use strict';
// What the page shows of the viewer's state: the document title, a caption
// and the canvas's label follow the file shown (its SAUCE record, as the
// window's title has it), and the list of the files loaded marks the
// current one; a click on one asks to go there.
window.Scrollglass = window.Scrollglass || {};
Scrollglass.shown = (() => {
  const kPageTitle = 'Scrollglass';
  const kScreenLabel = "The emulated PC's screen";

  // "19960512" as 1996-05-12; anything else as it stands.
  const day = (date) => /^\d{8}$/.test(date) ? `${date.slice(0, 4)}-${date.slice(4, 6)}-${date.slice(6)}` : date;

  const element = (tag, props, ...children) => {
    const e = Object.assign(document.createElement(tag), props);
    e.append(...children);
    return e;
  };

  // go(host name): a file of the list was chosen.
  function create({ caption, list, canvas, go }) {
    let current = null;

    function mark() {
      for (const item of list.querySelectorAll('li[data-host]')) {
        const here = item.dataset.host === current;
        item.classList.toggle('current', here);
        if (here) item.querySelector('button').setAttribute('aria-current', 'true');
        else item.querySelector('button').removeAttribute('aria-current');
      }
    }

    // The files held ([host name, DOS name]) and those left out ({ name,
    // why }), under the name of the pack each came in (packs: [name, files];
    // packOf: host name to pack name). Where a pack's files and loose ones
    // are listed together, each run of them has its heading.
    function setFiles(held, refused, packs = [], packOf = new Map()) {
      const counts = new Map(packs);
      const items = [];
      let source, headed = new Set();
      held.forEach(([host, dos], index) => {
        const from = packOf.get(host) || null;
        if (packs.length && (index === 0 || from !== source)) {
          const heading = from === null ? 'Loose files'
            : headed.has(from) ? `${from}, continued`
            : `${from}: ${Scrollglass.files.counted(counts.get(from))}`;
          items.push(element('li', { className: 'pack' }, heading));
          if (from !== null) headed.add(from);
        }
        source = from;
        const button = element('button', { type: 'button', title: `Go to ${host}` }, host);
        if (dos !== host.toUpperCase()) button.append(' ', element('span', { className: 'dos' }, `(${dos})`));
        button.addEventListener('click', () => go(host));
        const item = element('li', { value: index + 1 }, button);  // the files keep their places
        item.dataset.host = host;
        items.push(item);
      });
      // A pack none of whose files is held is named all the same.
      for (const [pack, count] of packs)
        if (!headed.has(pack)) items.unshift(element('li', { className: 'pack' }, `${pack}: ${Scrollglass.files.counted(count)}`));
      for (const { name, why } of refused)
        items.push(element('li', { className: 'refused' }, `${name}: ${why}`));
      list.replaceChildren(...items);
      mark();
    }

    // The program opened a file to show it.
    function show(title, host, dos, date, comments) {
      current = host;
      document.title = title;
      canvas.setAttribute('aria-label', `${kScreenLabel}: ${title}`);
      const lines = [element('p', { className: 'title' }, title.replace(/ - Scrollglass$/, ''))];
      if (dos !== host.toUpperCase()) lines.push(element('p', {}, `Known to DOS as ${dos}`));
      if (date) lines.push(element('p', {}, `Dated ${day(date)}`));
      for (const line of comments.split('\n').filter((l) => l.trim()))
        lines.push(element('p', { className: 'comment' }, line));
      caption.replaceChildren(...lines);
      mark();
    }

    // The program ended: nothing is shown.
    function ended() {
      current = null;
      document.title = kPageTitle;
      canvas.setAttribute('aria-label', kScreenLabel);
      caption.replaceChildren();
      mark();
    }

    return { setFiles, show, ended, current: () => current };
  }

  return { create };
})();
