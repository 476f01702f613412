'use strict';
// The page's controls: the pattern form, files by picker and by drop, the
// 4:3 picture, fullscreen, and the on-screen keys of a touch screen.
window.Scrollglass = window.Scrollglass || {};
Scrollglass.controls = (() => {
  const $ = (id) => document.getElementById(id);

  // The DOS command line: the pattern and, when given, the attribute.
  function commandTail() {
    const pattern = $('pattern').value.trim() || '*.*';
    const attribute = $('attribute').value.trim();
    if (/\s/.test(pattern) || /\s/.test(attribute)) return { error: 'The pattern and the attribute are one word each.' };
    const tail = attribute ? `${pattern} ${attribute}` : pattern;
    if (tail.length > 126) return { error: 'DOS takes at most 126 characters of command line.' };
    return { tail };
  }

  function toggleFullscreen(stage) {
    if (document.fullscreenElement) document.exitFullscreen();
    else if (stage.requestFullscreen) stage.requestFullscreen().catch(() => {});
  }

  // start(): (re)starts the viewer; files(list): art came in; key(make,
  // extended, pressed): an on-screen key; fit(aspect): the picture's size.
  function attach({ stage, start, files, key, fit }) {
    $('form').addEventListener('submit', (event) => { event.preventDefault(); start(); });
    $('again').addEventListener('click', () => start());
    $('picker').addEventListener('change', (event) => {
      if (event.target.files.length) files([...event.target.files]);
      event.target.value = '';
    });
    document.addEventListener('dragover', (event) => { event.preventDefault(); });
    document.addEventListener('drop', (event) => {
      event.preventDefault();
      if (event.dataTransfer && event.dataTransfer.files.length) files([...event.dataTransfer.files]);
    });
    $('fullscreen').addEventListener('click', () => toggleFullscreen(stage));
    $('aspect').addEventListener('change', () => fit($('aspect').checked));
    window.addEventListener('resize', () => fit($('aspect').checked));
    document.addEventListener('fullscreenchange', () => fit($('aspect').checked));
    // On-screen keys: held while the finger stays on them.
    for (const button of document.querySelectorAll('#touch button')) {
      const [make, extended] = button.dataset.key.split(',').map(Number);
      let down = false;
      const press = (event) => {
        event.preventDefault();
        if (down) return;
        down = true;
        key(make, extended, true);
        try {
          button.setPointerCapture(event.pointerId);  // the release comes here wherever it lifts
        } catch (e) { /* a pointer the page no longer has */ }
      };
      const release = () => { if (down) { down = false; key(make, extended, false); } };
      button.addEventListener('pointerdown', press);
      button.addEventListener('pointerup', release);
      button.addEventListener('pointercancel', release);
      button.addEventListener('lostpointercapture', release);
      button.addEventListener('contextmenu', (event) => event.preventDefault());
    }
  }

  function say(lines) { $('message').replaceChildren(...lines.map((l) => Object.assign(document.createElement('p'), { textContent: l }))); }
  function setRunning(running) {
    $('again').hidden = running;
    document.body.dataset.state = running ? 'running' : 'ended';
  }

  return { attach, commandTail, say, setRunning, toggleFullscreen };
})();
