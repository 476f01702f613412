'use strict';
// Keys of the page's keyboard, by their physical place (event.code), to the
// machine's names of the PC's keys (machine/pc/keys.h has their make codes): the
// cursor block apart from the keypad's own keys.
window.Scrollglass = window.Scrollglass || {};
Scrollglass.keys = (() => {
  const names = {
    Escape: 'esc', Enter: 'enter', NumpadEnter: 'kpenter', Space: 'space',
    ArrowUp: 'up', ArrowDown: 'down', ArrowLeft: 'left', ArrowRight: 'right',
    PageUp: 'pgup', PageDown: 'pgdn', Home: 'home', End: 'end', Insert: 'ins', Delete: 'del',
    Numpad8: 'kpup', Numpad2: 'kpdown', Numpad4: 'kpleft', Numpad6: 'kpright',
    Numpad9: 'kppgup', Numpad3: 'kppgdn', Numpad7: 'kphome', Numpad1: 'kpend',
    Numpad5: 'kp5', Numpad0: 'kpins', NumpadDecimal: 'kpdel',
    NumpadAdd: 'kpplus', NumpadSubtract: 'kpminus',
    // The main keyboard's minus and equals (plus) key work as the keypad's,
    // as in the window: a laptop has no keypad.
    Minus: 'kpminus', Equal: 'kpplus',
  };
  for (const c of 'abcdefghijklmnopqrstuvwxyz') names['Key' + c.toUpperCase()] = c;
  for (const d of '0123456789') names['Digit' + d] = d;

  // Typing in the form, or with a modifier for the browser, is not for the
  // PC; nor are the keys that work a focused control (Enter and Space press
  // a button, the arrows move among thumbnails), while the PC's other keys
  // still reach it from there.
  function forThePage(event) {
    const target = event.target && event.target.closest ? event.target : null;
    if (event.ctrlKey || event.altKey || event.metaKey) return true;
    if (!target) return false;
    if (target.closest('input, select, textarea, [data-keys=page]')) return true;
    return !!target.closest('button, a, summary') && (event.code === 'Enter' || event.code === 'Space' ||
      event.code === 'NumpadEnter');
  }

  // send(name, pressed); releaseAll() when the page loses the keyboard.
  function attach({ send, releaseAll, onF11 }) {
    function onKey(event) {
      if (event.code === 'F11' && event.type === 'keydown') {
        event.preventDefault();
        onF11();
        return;
      }
      const name = names[event.code];
      if (!name || forThePage(event)) return;
      event.preventDefault();  // arrows and pages move the view, not the page
      if (!event.repeat) send(name, event.type === 'keydown');
    }
    window.addEventListener('keydown', onKey);
    window.addEventListener('keyup', onKey);
    window.addEventListener('blur', releaseAll);
    document.addEventListener('visibilitychange', () => { if (document.hidden) releaseAll(); });
  }

  return { names, attach };
})();
