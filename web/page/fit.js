'use strict';
// The picture's size on the page: the largest whole scale of the 720 x 400
// frame (or of the 4:3 720 x 540) that fits the space it has, with sharp
// pixels; where not even scale 1 fits, or where the user asks to fill the
// space, the largest picture that fits. Such a picture, and the 4:3 one, is
// drawn with its pixels repeated (nearest neighbour) on a canvas of a whole
// scale at least as large on the screen's pixels, which the browser then
// smooths down: edges stay
// as sharp as the screen's pixels allow, with no pixel wider than another.
window.Scrollglass = window.Scrollglass || {};
Scrollglass.fit = (() => {
  const kWidth = 720, kHeight = 400, kAspectHeight = 540;

  // The size on the page (CSS pixels) and the scale of the canvas's pixels.
  function choose(space, { aspect, fill, pixelRatio }) {
    const height = aspect ? kAspectHeight : kHeight;
    const exact = Math.min(space.width / kWidth, space.height / height);
    const whole = Math.floor(exact);
    const scale = whole >= 1 && !fill ? whole : exact;
    const size = { width: Math.floor(kWidth * scale), height: Math.floor(height * scale) };
    if (whole >= 1 && !fill && !aspect) return { ...size, scale, canvasScale: 1, sharp: true };
    // As many canvas pixels as the screen has for each of the frame's, at
    // least; a picture smaller than the frame on the screen's own pixels
    // (a phone of pixel ratio 1) is only smoothed down, from scale 1.
    const canvasScale = Math.max(1, Math.ceil(scale * (aspect ? kAspectHeight / kHeight : 1) * pixelRatio));
    return { ...size, scale, canvasScale, sharp: false };
  }

  return { choose, kWidth, kHeight };
})();
