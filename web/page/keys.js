'use strict';
// Keys of the page's keyboard, by their physical place (event.code), to the
// PC keyboard's set-1 make codes: [make, behind E0h]. The cursor block and
// keypad Enter come behind E0h; the keypad's own keys do not.
window.Scrollglass = window.Scrollglass || {};
Scrollglass.keys = (() => {
  const codes = {
    Escape: [0x01, 0], Enter: [0x1c, 0], NumpadEnter: [0x1c, 1], Space: [0x39, 0],
    ArrowUp: [0x48, 1], ArrowDown: [0x50, 1], ArrowLeft: [0x4b, 1], ArrowRight: [0x4d, 1],
    PageUp: [0x49, 1], PageDown: [0x51, 1], Home: [0x47, 1], End: [0x4f, 1],
    Insert: [0x52, 1], Delete: [0x53, 1],
    Numpad8: [0x48, 0], Numpad2: [0x50, 0], Numpad4: [0x4b, 0], Numpad6: [0x4d, 0],
    Numpad9: [0x49, 0], Numpad3: [0x51, 0], Numpad7: [0x47, 0], Numpad1: [0x4f, 0],
    Numpad5: [0x4c, 0], Numpad0: [0x52, 0], NumpadDecimal: [0x53, 0],
    NumpadAdd: [0x4e, 0], NumpadSubtract: [0x4a, 0],
    // The main keyboard's minus and equals (plus) key work as the keypad's,
    // as in the window: a laptop has no keypad.
    Minus: [0x4a, 0], Equal: [0x4e, 0],
  };
  const letters = [0x1e, 0x30, 0x2e, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1f, 0x14, 0x16, 0x2f, 0x11, 0x2d, 0x15, 0x2c];
  letters.forEach((make, i) => { codes['Key' + String.fromCharCode(65 + i)] = [make, 0]; });
  [0x0b, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a].forEach((make, i) => {
    codes['Digit' + i] = [make, 0];
  });

  // Typing in the form, or with a modifier for the browser, is not for the PC.
  function forThePage(event) {
    const target = event.target;
    return event.ctrlKey || event.altKey || event.metaKey ||
      (target && target.closest && target.closest('input, select, textarea, button, a'));
  }

  // send(make, extended, pressed); releaseAll() when the page loses the keyboard.
  function attach({ send, releaseAll, onF11 }) {
    function onKey(event) {
      if (event.code === 'F11' && event.type === 'keydown') {
        event.preventDefault();
        onF11();
        return;
      }
      const code = codes[event.code];
      if (!code || forThePage(event)) return;
      event.preventDefault();  // arrows and pages move the view, not the page
      if (!event.repeat) send(code[0], code[1], event.type === 'keydown');
    }
    window.addEventListener('keydown', onKey);
    window.addEventListener('keyup', onKey);
    window.addEventListener('blur', releaseAll);
    document.addEventListener('visibilitychange', () => { if (document.hidden) releaseAll(); });
  }

  return { codes, attach };
})();
