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

const whole = (width, height, scale) => ({ width, height, scale, canvasScale: 1, sharp: true });
const smooth = (width, height, scale, canvasScale) => ({ width, height, scale, canvasScale, sharp: false });
const cases = [
  { what: 'a desktop: the largest whole scale that fits', space: [1280, 800], want: whole(720, 400, 1) },
  { what: 'room for twice the frame, not three times', space: [1920, 1080], want: whole(1440, 800, 2) },
  { what: 'the frame exactly', space: [720, 400], want: whole(720, 400, 1) },
  {
    what: 'a pixel short of scale 1: the largest picture that fits, smoothed down',
    space: [719, 400], want: smooth(719, 399, 719 / 720, 1),
  },
  {
    what: 'a phone upright: its width, from a canvas of twice the frame for 3 screen pixels a pixel',
    space: [390, 844], pixelRatio: 3, want: smooth(390, 216, 390 / 720, 2),
  },
  {
    what: 'a phone on its side: its height',
    space: [844, 390], pixelRatio: 2.625, want: smooth(702, 390, 390 / 400, 3),
  },
  {
    what: 'filled: the whole width, at no whole scale',
    space: [1366, 768], fill: true, want: smooth(1366, 758, 1366 / 720, 2),
  },
  {
    what: '4:3 at scale 1: 720 x 540, from a canvas of twice the frame',
    space: [1280, 800], aspect: true, want: smooth(720, 540, 1, 2),
  },
  {
    what: '4:3 filled on a screen of 2 pixels a pixel: the height, from a canvas of 4 times the frame',
    space: [1366, 768], aspect: true, fill: true, pixelRatio: 2, want: smooth(1024, 768, 768 / 540, 4),
  },
  { what: 'no space yet (a hidden view): nothing, from a canvas of scale 1', space: [0, 0], want: smooth(0, 0, 0, 1) },
];

let failed = 0;
for (const c of cases) {
  const [width, height] = c.space;
  const got = choose({ width, height }, { aspect: !!c.aspect, fill: !!c.fill, pixelRatio: c.pixelRatio || 1 });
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
