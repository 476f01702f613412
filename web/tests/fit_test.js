#!/usr/bin/env node
// fit.choose, the picture's size on the page, as a table: the space the
// page has, the options, and the size, scale and canvas it must get.
//   node web/tests/fit_test.js
'use strict';
const assert = require('assert');
const fs = require('fs');
const path = require('path');
const vm = require('vm');

// fit.js as the page loads it, in a window of its own.
const window = {};
window.window = window;
vm.runInNewContext(fs.readFileSync(path.join(__dirname, '..', 'page', 'fit.js'), 'utf8'), window);
const { choose } = window.Scrollglass.fit;

// A whole scale of `device` screen pixels a frame pixel; a smoothed size at
// `device` screen pixels a frame pixel (a fraction), from a canvas of a whole scale.
const whole = (width, height, scale, device = scale) => ({ width, height, scale, device, canvasScale: 1, sharp: true });
const smooth = (width, height, scale, canvasScale, device = scale) => ({ width, height, scale, device, canvasScale, sharp: false });
const cases = [
  { what: 'a desktop: the largest whole scale that fits', space: [1280, 800], want: whole(720, 400, 1) },
  { what: 'room for twice the frame, not three times', space: [1920, 1080], want: whole(1440, 800, 2) },
  { what: 'the frame exactly', space: [720, 400], want: whole(720, 400, 1) },
  {
    what: 'a pixel short of scale 1: the largest picture that fits, smoothed down',
    space: [719, 400], want: smooth(719, 399, 719 / 720, 1),
  },
  // Display scaling: the whole scale counted in the screen's pixels.
  {
    what: '125 %: 2 screen pixels a pixel where 1.25 would draw strokes unevenly',
    space: [1296, 864], pixelRatio: 1.25, want: whole(1152, 640, 1.6, 2),
  },
  { what: '150 %: 2 screen pixels a pixel', space: [1040, 720], pixelRatio: 1.5, want: whole(960, 533 + 1 / 3, 4 / 3, 2) },
  {
    what: '150 % where 1:1 on the screen would be 80 % of what fits: filled',
    space: [600, 400], pixelRatio: 1.5, want: smooth(600, 333, 600 / 720, 2, 600 / 720 * 1.5),
  },
  {
    what: 'a phone upright of 2 screen pixels a pixel: the frame 1:1 on the screen, 92 % of its width',
    space: [390, 844], pixelRatio: 2, want: whole(360, 200, 0.5, 1),
  },
  {
    what: 'a phone upright of 3: 1:1 would be 62 % of its width, so its width, from a canvas of twice the frame',
    space: [390, 844], pixelRatio: 3, want: smooth(390, 216, 390 / 720, 2, 390 / 720 * 3),
  },
  {
    what: 'a phone on its side: its height',
    space: [844, 390], pixelRatio: 2.625, want: smooth(702, 390, 390 / 400, 3, 390 / 400 * 2.625),
  },
  {
    what: 'filled: the whole width, at no whole scale',
    space: [1366, 768], fill: true, want: smooth(1366, 758, 1366 / 720, 2),
  },
  {
    what: '4:3 at scale 1: 720 x 540, from a canvas of twice the frame',
    space: [1280, 800], aspect: true, want: { ...smooth(720, 540, 1, 2), device: 1 },
  },
  {
    what: '4:3 of a frame 640 dots wide in the canvas\'s middle: 720 x 480, so that the frame is 640 x 480',
    space: [1280, 800], aspect: true, aspectHeight: 480, want: { ...smooth(720, 480, 1, 2), device: 1 },
  },
  {
    what: '4:3 filled on a screen of 2 pixels a pixel: the height, from a canvas of 4 times the frame',
    space: [1366, 768], aspect: true, fill: true, pixelRatio: 2, want: smooth(1024, 768, 768 / 540, 4, 768 / 540 * 2),
  },
  { what: 'no space yet (a hidden view): nothing, from a canvas of scale 1', space: [0, 0], want: smooth(0, 0, 0, 1) },
];

let failed = 0;
for (const c of cases) {
  const [width, height] = c.space;
  const got = choose({ width, height }, {
    aspect: !!c.aspect, fill: !!c.fill, pixelRatio: c.pixelRatio || 1, ...(c.aspectHeight ? { aspectHeight: c.aspectHeight } : {}),
  });
  try {
    assert.deepStrictEqual({ ...got }, c.want);  // made in the page's window: compared as plain fields
    console.log(`ok   ${c.what}`);
  } catch (e) {
    ++failed;
    console.log(`FAIL ${c.what}: ${JSON.stringify(got)}, not ${JSON.stringify(c.want)}`);
  }
}
console.log(failed ? `${failed} of ${cases.length} cases failed` : `all ${cases.length} cases passed`);
process.exit(failed ? 1 : 0);
