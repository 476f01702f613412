'use strict';
// The machine's frames on the canvas, and the pace of the machine: one
// emulated frame for each refresh of the display while the picture moves;
// at rest, nothing until a key comes, or the 16 frames of a blink phase pass.
window.Scrollglass = window.Scrollglass || {};
Scrollglass.frames = (() => {
  const kWidth = 720, kHeight = 400, kAspectHeight = 540;
  const kBlinkFrames = 16, kBlinkMs = 16 * 1000 / 70.086;
  const kNextRefresh = 0;

  function create(canvas, takeFrame, heap) {
    const context = canvas.getContext('2d', { alpha: false });
    let pending = null;  // the suspended wait: { resolve, timer }
    let aspect = false;

    function paint() {
      const at = takeFrame();
      if (!at) return false;  // nothing changed: nothing drawn
      const bytes = new Uint8ClampedArray(heap().buffer, at, kWidth * kHeight * 4);
      context.putImageData(new ImageData(bytes, kWidth, kHeight), 0, 0);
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
        }
      });
    }

    // Something for the machine came (a key): a wait at rest ends now.
    function wake() {
      if (pending && pending.timer) resume(1);
    }

    // The largest whole scale that fits the space the stage has.
    function fit(stage) {
      const height = aspect ? kAspectHeight : kHeight;
      const scale = Math.max(1, Math.floor(Math.min(stage.clientWidth / kWidth,
        stage.clientHeight / height)));
      canvas.style.width = kWidth * scale + 'px';
      canvas.style.height = height * scale + 'px';
      canvas.classList.toggle('aspect', aspect);
    }

    function setAspect(on, stage) {
      aspect = on;
      fit(stage);
    }

    return { paint, wait, wake, resume, fit, setAspect };
  }

  return { create };
})();
