'use strict';
// The machine's frames on the canvas, and the pace of the machine: the PC's
// own 70.086 frames a second of emulated time, whatever the display's rate.
// At each refresh of the display the machine is let run the frames that the
// PC's clock has reached since the picture began to move, and the newest
// frame finished is shown: a 60 Hz display shows one or two a refresh, a
// 120 Hz one a frame every other refresh. At rest, nothing until a key
// comes, or the 16 frames of a blink phase pass.
window.Scrollglass = window.Scrollglass || {};
Scrollglass.frames = (() => {
  const kWidth = 720, kHeight = 400;
  const kFramesPerMs = 70.086 / 1000;
  const kBlinkFrames = 16, kBlinkMs = kBlinkFrames / kFramesPerMs;
  const kNextRefresh = 0;
  // More frames than this owed at one refresh (a page in the background, a
  // stall): the time lost is let go, as the window lets it go.
  const kMostAtOnce = 8;

  // onRest(): the program has come to rest, waiting for a key.
  function create(canvas, takeFrame, heap, onRest) {
    // Drawn through an OffscreenCanvas where the browser has one: its frames
    // go to the compositor without the page's own paint and commit, which
    // costs Chromium a quarter less while the picture moves.
    const surface = canvas.transferControlToOffscreen ? canvas.transferControlToOffscreen() : canvas;
    const context = surface.getContext('2d', { alpha: false });
    let pending = null;  // the suspended wait: { resolve, timer }
    let last = 0;        // where the newest frame is in the machine's memory
    let canvasScale = 1;
    let frame = null;    // the frame at 1:1, when the canvas has a larger scale
    // The PC's clock while the picture moves: the refresh's time at which it
    // began, and the frames let run since.
    let origin = null, given = 0;

    function draw() {
      if (!last) return;
      const image = new ImageData(new Uint8ClampedArray(heap().buffer, last, kWidth * kHeight * 4), kWidth, kHeight);
      if (canvasScale === 1) {
        context.putImageData(image, 0, 0);
        return;
      }
      frame.getContext('2d').putImageData(image, 0, 0);
      context.imageSmoothingEnabled = false;  // the pixels repeated, not blended
      context.drawImage(frame, 0, 0, surface.width, surface.height);
    }

    function paint() {
      const at = takeFrame();
      if (!at) return false;  // nothing changed: nothing drawn
      last = at;
      draw();
      return true;
    }

    function resume(frames) {
      if (!pending) return;
      const { resolve, timer } = pending;
      pending = null;
      if (document.body.dataset.rest !== 'no') document.body.dataset.rest = 'no';
      if (timer) clearTimeout(timer);
      resolve(frames);
    }

    // A refresh of the display at `now` (ms): the frames the PC's clock has
    // reached are let run, none when it has reached no new one.
    function refresh(now) {
      if (!pending) return;
      if (origin === null) { origin = now; given = 0; }
      let owed = Math.floor((now - origin) * kFramesPerMs) + 1 - given;
      if (owed > kMostAtOnce) { origin = now; given = 0; owed = 1; }
      if (owed <= 0) { requestAnimationFrame(refresh); return; }
      given += owed;
      resume(owed);
    }

    // The machine's wait (Module.sgPageWait): resolves with the frames it may
    // run. The frames it ran since the last wait are done: the newest is
    // shown at once, in the refresh that let them run.
    function wait(kind) {
      const drawn = paint();
      return new Promise((resolve) => {
        if (kind === kNextRefresh) {
          pending = { resolve };
          requestAnimationFrame(refresh);
        } else {
          origin = null;  // the clock begins again with the next move
          if (drawn) requestAnimationFrame(() => {});  // a refresh that takes the frame to the screen
          document.body.dataset.rest = 'yes';  // the program waits for a key
          pending = { resolve, timer: setTimeout(() => resume(kBlinkFrames), kBlinkMs) };
          onRest();
        }
      });
    }

    // Something for the machine came (a key): a wait at rest ends now.
    function wake() {
      if (pending && pending.timer) resume(1);
    }

    // A size from Scrollglass.fit.choose: the canvas takes it, and the
    // newest frame is drawn again at its scale.
    function setSize(size) {
      canvas.style.width = size.width + 'px';
      canvas.style.height = size.height + 'px';
      canvas.classList.toggle('smooth', !size.sharp);
      if (size.canvasScale === canvasScale) return;
      canvasScale = size.canvasScale;
      surface.width = kWidth * canvasScale;   // a new size clears the canvas
      surface.height = kHeight * canvasScale;
      if (canvasScale > 1 && !frame) frame = Object.assign(document.createElement('canvas'), { width: kWidth, height: kHeight });
      draw();
    }

    // A new run: the frame of the last one is gone with its machine.
    function forget() { last = 0; }

    return { paint, wait, wake, resume, setSize, forget };
  }

  return { create };
})();
