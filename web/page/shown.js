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
    // why }), under the name of each pack they came in ([name, files]).
    function setFiles(held, refused, packs = []) {
      const items = held.map(([host, dos]) => {
        const button = element('button', { type: 'button', title: `Go to ${host}` }, host);
        if (dos !== host.toUpperCase()) button.append(' ', element('span', { className: 'dos' }, `(${dos})`));
        button.addEventListener('click', () => go(host));
        const item = element('li', {}, button);
        item.dataset.host = host;
        return item;
      });
      if (packs.length && items.length) items[0].value = 1;  // the files keep their places
      items.unshift(...packs.map(([pack, count]) =>
        element('li', { className: 'pack' }, `${pack}: ${count} file${count === 1 ? '' : 's'}`)));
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
