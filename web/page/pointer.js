'use strict';
// The wheel and a drag on the picture: both scroll as a held Down or Up does.
// A wheel notch is the window's (the machine holds the key a quarter of a
// second); a drag holds the key for longer the faster the finger moves, so
// that a swipe glides on after it lifts.
window.Scrollglass = window.Scrollglass || {};
Scrollglass.pointer = (() => {
  const kNotchPixels = 100;     // what a browser reports for one notch
  const kLinePixels = 40;       // deltaMode 1: lines
  const kDragPixels = 8;        // movement before a drag counts
  const kFramesPerSpeed = 40;   // frames held per pixel a millisecond
  const kMostFrames = 140;      // two seconds
  const kGone = 120;            // ms without a move: the finger stands still

  // wheel(notches): positive toward the user; scroll(direction, frames):
  // positive holds Down. The wheel works anywhere over `area` (the picture
  // and the black around it), a drag on the picture itself.
  function attach(surface, { wheel, scroll }, area = surface) {
    let rest = 0;  // of a notch, from touchpads' small steps
    area.addEventListener('wheel', (event) => {
      if (event.target.closest && event.target.closest('[data-keys=page]')) return;  // the gallery scrolls itself
      event.preventDefault();
      const scale = event.deltaMode === 1 ? kLinePixels : event.deltaMode === 2 ? kNotchPixels * 3 : 1;
      rest += event.deltaY * scale;
      const notches = Math.trunc(rest / kNotchPixels);
      if (!notches) return;
      rest -= notches * kNotchPixels;
      wheel(notches);
    }, { passive: false });

    let drag = null;  // { id, y, t, moving }
    surface.addEventListener('pointerdown', (event) => {
      if (event.button !== 0) return;
      drag = { id: event.pointerId, y: event.clientY, t: event.timeStamp, moving: false };
      try { surface.setPointerCapture(event.pointerId); } catch (e) { /* gone already */ }
    });
    surface.addEventListener('pointermove', (event) => {
      if (!drag || event.pointerId !== drag.id) return;
      const dy = event.clientY - drag.y;
      if (!drag.moving && Math.abs(dy) < kDragPixels) return;
      drag.moving = true;
      event.preventDefault();
      const ms = Math.max(event.timeStamp - drag.t, 1);
      if (ms > kGone && Math.abs(dy) < kDragPixels) { drag.y = event.clientY; drag.t = event.timeStamp; return; }
      const speed = Math.abs(dy) / ms;
      const frames = Math.min(kMostFrames, Math.max(1, Math.round(speed * kFramesPerSpeed)));
      // The picture follows the finger: moving it up shows what is below.
      scroll(dy < 0 ? 1 : -1, frames);
      drag.y = event.clientY;
      drag.t = event.timeStamp;
    });
    const end = (event) => { if (drag && event.pointerId === drag.id) drag = null; };
    surface.addEventListener('pointerup', end);
    surface.addEventListener('pointercancel', end);
  }

  return { attach };
})();
