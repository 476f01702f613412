'use strict';
// The picture's size on the page: the largest whole scale of the 720 x 400
// frame (or of it 4:3: 720 x 540, or 720 x 480 where the frame shown is 640
// dots wide in its middle, as the window shows that frame 640 x 480) that fits the space it has, counted in the
// screen's own pixels (a frame's pixel 2 x 2 of them at 125 % or 150 %
// display scaling, where 1.25 or 1.5 would draw strokes unevenly), with sharp
// pixels. Where not even scale 1 fits, or where the user asks to fill the
// space, the largest picture that fits; except that a whole scale still
// taking most of that space (a phone of 2 screen pixels a CSS pixel, where
// the frame 1:1 is 92 % of its width) stays sharp. A screen of 2.625 whose
// whole scale of 2 would leave a quarter of the space is filled instead. Such a filled picture,
// and the 4:3 one, is drawn with its pixels repeated (nearest neighbour) on
// a canvas of a whole scale at least as large on the screen's pixels, which
// the browser then smooths down: edges stay as sharp as the screen's pixels
// allow, with no pixel wider than another.
window.Scrollglass = window.Scrollglass || {};
Scrollglass.fit = (() => {
  const kWidth = 720, kHeight = 400, kAspectHeight = 540;
  const kMostOfTheSpace = 0.85;  // a whole scale this near the filled size is taken instead

  // The size on the page (CSS pixels), the scale in CSS pixels and in the
  // screen's (device), and the scale of the canvas's pixels; aspectHeight:
  // the canvas's height at 4:3, as the machine gives it for the frame shown.
  function choose(space, { aspect, aspectHeight = kAspectHeight, fill, pixelRatio }) {
    const ratio = pixelRatio > 0 ? pixelRatio : 1;
    const height = aspect ? aspectHeight : kHeight;
    const exact = Math.max(0, Math.min(space.width / kWidth, space.height / height));
    const device = Math.floor(Math.min(space.width * ratio / kWidth, space.height * ratio / height));
    // A whole scale no smaller than the page's own (CSS) pixels, or one
    // near the filled size.
    const wholeFits = device >= 1 && (device >= ratio || device / ratio >= kMostOfTheSpace * exact);
    if (wholeFits && !fill) {
      const scale = device / ratio;
      const size = { width: kWidth * device / ratio, height: height * device / ratio };
      if (!aspect) return { ...size, scale, device, canvasScale: 1, sharp: true };
      // 4:3 stretches the rows (by 1.35, or 1.2 for 8 dots): smoothed from a canvas of a whole scale.
      return { ...size, scale, device, canvasScale: Math.ceil(device * aspectHeight / kHeight), sharp: false };
    }
    const size = { width: Math.floor(kWidth * exact), height: Math.floor(height * exact) };
    // As many canvas pixels as the screen has for each of the frame's, at
    // least; a picture smaller than the frame on the screen's own pixels
    // (a phone of pixel ratio 1) is only smoothed down, from scale 1.
    const canvasScale = Math.max(1, Math.ceil(exact * (aspect ? aspectHeight / kHeight : 1) * ratio));
    return { ...size, scale: exact, device: exact * ratio, canvasScale, sharp: false };
  }

  return { choose, kWidth, kHeight };
})();
