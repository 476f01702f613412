'use strict';
// The page's controls: the pattern form, files by picker and by drop, the
// picture's options (4:3, fill the space; remembered), fullscreen, the PNG
// download, and the on-screen keys of a touch screen. A control used with
// the pointer hands the keyboard back to the picture.
window.Scrollglass = window.Scrollglass || {};
Scrollglass.controls = (() => {
  const $ = (id) => document.getElementById(id);
  const kRemembered = ['fit', 'as-made'];  // options kept for the next visit

  // The DOS command line: the pattern and, when given, the attribute.
  function commandTail() {
    const pattern = $('pattern').value.trim() || '*.*';
    const attribute = $('attribute').value.trim();
    if (/\s/.test(pattern) || /\s/.test(attribute)) return { error: 'The pattern and the attribute are one word each.' };
    const tail = attribute ? `${pattern} ${attribute}` : pattern;
    if (tail.length > 126) return { error: 'DOS takes at most 126 characters of command line.' };
    return { tail, attribute };
  }

  function toggleFullscreen(stage) {
    if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
    else if (stage.requestFullscreen) stage.requestFullscreen().catch(() => {});
  }

  function remember(id) {
    try {
      const kept = localStorage.getItem(`scrollglass.${id}`);
      if (kept !== null) $(id).checked = kept === '1';
      $(id).addEventListener('change', () => localStorage.setItem(`scrollglass.${id}`, $(id).checked ? '1' : '0'));
    } catch (e) { /* no storage for this page */ }
  }

  // The options as they stand.
  const options = () => ({ aspect: $('aspect').checked, fill: $('fit').checked });
  // Whether the PC is set up for each file as its maker saw it.
  const asMade = () => $('as-made').checked;

  // start(): (re)starts the viewer; asMade(): the box changed; files(list): art came in; key(name,
  // pressed): an on-screen key, by the machine's name; fit(): the options or the space
  // changed; download(): the PNG of the file shown; screen: the canvas.
  function attach({ stage, screen, start, asMade, files, key, fit, download }) {
    for (const id of kRemembered) remember(id);
    // A click on a button or a box leaves the keys to the picture; typing in
    // the form's fields does not.
    document.getElementById('side').addEventListener('click', (event) => {
      if (event.target.closest('button, input[type=checkbox]') && !event.target.closest('[data-keep-focus]') &&
          event.detail !== 0) screen.focus();
    });
    $('form').addEventListener('submit', (event) => { event.preventDefault(); start(); });
    $('again').addEventListener('click', () => start());
    $('touch-again').addEventListener('click', () => start());
    // The file input says "No file chosen" whatever is loaded: a button
    // opens its picker instead.
    const pick = () => $('picker').click();
    $('open').addEventListener('click', pick);
    $('touch-open').addEventListener('click', pick);
    $('touch-more').addEventListener('click', () => {
      $('side').scrollIntoView({ block: 'start' });
      $('open').focus({ preventScroll: true });
    });
    $('picker').addEventListener('change', (event) => {
      if (event.target.files.length) files([...event.target.files]);
      event.target.value = '';
      screen.focus();
    });
    // Files dragged over the page: it says where they go.
    let over = 0;
    const hasFiles = (event) => event.dataTransfer && [...event.dataTransfer.types].includes('Files');
    document.addEventListener('dragenter', (event) => { if (hasFiles(event)) { ++over; $('drop').hidden = false; } });
    document.addEventListener('dragleave', () => { if (over > 0 && --over === 0) $('drop').hidden = true; });
    document.addEventListener('dragover', (event) => { event.preventDefault(); });
    document.addEventListener('drop', (event) => {
      event.preventDefault();
      over = 0;
      $('drop').hidden = true;
      if (event.dataTransfer && event.dataTransfer.files.length) files([...event.dataTransfer.files]);
    });
    $('fullscreen').addEventListener('click', () => toggleFullscreen(stage));
    $('touch-fullscreen').addEventListener('click', () => { toggleFullscreen(stage); screen.focus(); });
    $('download').addEventListener('click', () => download());
    for (const id of ['aspect', 'fit']) $(id).addEventListener('change', () => { fit(options()); screen.focus(); });
    // The PC is set up as the viewer starts: a change starts it again.
    $('as-made').addEventListener('change', () => { asMade(); screen.focus(); });
    window.addEventListener('resize', () => fit(options()));
    document.addEventListener('fullscreenchange', () => fit(options()));
    // On-screen keys: held while the finger stays on them.
    for (const button of document.querySelectorAll('#touch button[data-key]')) {
      const name = button.dataset.key;
      let down = false;
      const press = (event) => {
        event.preventDefault();
        if (down) return;
        down = true;
        key(name, true);
        try {
          button.setPointerCapture(event.pointerId);  // the release comes here wherever it lifts
        } catch (e) { /* a pointer the page no longer has */ }
      };
      const release = () => { if (down) { down = false; key(name, false); } };
      button.addEventListener('pointerdown', press);
      button.addEventListener('pointerup', release);
      button.addEventListener('pointercancel', release);
      button.addEventListener('lostpointercapture', release);
      button.addEventListener('contextmenu', (event) => event.preventDefault());
      // Pressed from the keyboard or by assistive technology (a click that
      // no pointer made): a tap.
      button.addEventListener('click', (event) => {
        if (event.detail !== 0 || down) return;
        key(name, true);
        key(name, false);
      });
    }
  }

  // The files kept from the last visit, offered back: open(), or forget().
  function offer(names, { open, forget }) {
    const { some, counted } = Scrollglass.files;
    $('kept-what').textContent = `Kept from your last visit: ${counted(names.length)} (${some(names)}).`;
    $('kept').hidden = false;
    $('kept-open').onclick = () => { $('kept').hidden = true; open(); };
    $('kept-forget').onclick = () => { $('kept').hidden = true; forget(); };
  }
  function withdrawOffer() { $('kept').hidden = true; }
  // Files of the user's are loaded (the list can be cleared) or not.
  function setLoaded(loaded, clear) {
    $('clear').hidden = !loaded;
    $('clear').onclick = clear;
  }

  function say(lines) { $('message').replaceChildren(...lines.map((l) => Object.assign(document.createElement('p'), { textContent: l }))); }
  // While the PNG is drawn: the button says so and takes no second click.
  function setBusy(busy) {
    const button = $('download');
    button.disabled = busy || document.body.dataset.state !== 'running';
    button.setAttribute('aria-busy', busy ? 'true' : 'false');
    button.textContent = busy ? 'Drawing the PNG…' : 'Download as PNG';
  }
  function setRunning(running) {
    $('again').hidden = running;
    $('touch-again').hidden = running;
    $('download').disabled = !running;
    document.body.dataset.state = running ? 'running' : 'ended';
    // Fullscreen is for the picture: once the program has ended, the page's
    // controls come back.
    if (!running && document.fullscreenElement) document.exitFullscreen().catch(() => {});
  }

  return { attach, commandTail, options, asMade, say, setRunning, setBusy, offer, withdrawOffer, setLoaded, toggleFullscreen };
})();
