'use strict';
// The machine's frames on the canvas, and the pace of the machine: one
// emulated frame for each refresh of the display while the picture moves;
// at rest, nothing until a key comes, or the 16 frames of a blink phase pass.
window.Scrollglass = window.Scrollglass || {};
Scrollglass.frames = (() => {
  const kWidth = 720, kHeight = 400;
  const kBlinkFrames = 16, kBlinkMs = 16 * 1000 / 70.086;
  const kNextRefresh = 0;

  // onRest(): the program has come to rest, waiting for a key.
  function create(canvas, takeFrame, heap, onRest) {
    let context = canvas.getContext('2d', { alpha: false });
    let pending = null;  // the suspended wait: { resolve, timer }
    let last = 0;        // where the newest frame is in the machine's memory
    let canvasScale = 1;
    let frame = null;    // the frame at 1:1, when the canvas has a larger scale

    function draw() {
      if (!last) return;
      const image = new ImageData(new Uint8ClampedArray(heap().buffer, last, kWidth * kHeight * 4), kWidth, kHeight);
      if (canvasScale === 1) {
        context.putImageData(image, 0, 0);
        return;
      }
      frame.getContext('2d').putImageData(image, 0, 0);
      context.imageSmoothingEnabled = false;  // the pixels repeated, not blended
      context.drawImage(frame, 0, 0, canvas.width, canvas.height);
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
      document.body.dataset.rest = 'no';
      if (timer) clearTimeout(timer);
      resolve(frames);
    }

    // The machine's wait (Module.sgPageWait): resolves with the frames it may show.
    function wait(kind) {
      return new Promise((resolve) => {
        if (kind === kNextRefresh) {
          pending = { resolve };
          requestAnimationFrame(() => { paint(); resume(1); });
        } else {
          paint();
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
      canvas.width = kWidth * canvasScale;   // a new size clears the canvas and its context
      canvas.height = kHeight * canvasScale;
      context = canvas.getContext('2d', { alpha: false });
      if (canvasScale > 1 && !frame) frame = Object.assign(document.createElement('canvas'), { width: kWidth, height: kHeight });
      draw();
    }

    // A new run: the frame of the last one is gone with its machine.
    function forget() { last = 0; }

    return { paint, wait, wake, resume, setSize, forget };
  }

  return { create };
})();
