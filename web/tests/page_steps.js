'use strict';
// What a page case does to the page, a step at a time (each is followed by
// a wait for rest), and the checks of the picture's place a case can add.
// A step is async (page, problems): it acts, and may note a problem.
const { decodePng } = require('./png.js');
const { kWidth, kHeight, compare, shrink } = require('./pictures.js');

// Waits for the program to rest (waiting for a key) or to end.
const settle = (page) => page.waitForFunction(
  () => document.body.dataset.rest === 'yes' || document.body.dataset.state === 'ended',
  { timeout: 60000 });

// Steps through the page's keyboard.
const tap = (code) => async (page) => page.keyboard.press(code);
const hold = (code, frames) => async (page) => {
  const from = await page.evaluate(() => Scrollglass.page.frames());
  await page.keyboard.down(code);
  await page.waitForFunction((n) => Scrollglass.page.frames() >= n, { polling: 'raf' }, from + frames);
  await page.keyboard.up(code);
};

// A key held when the page loses the focus: the machine must see it let go.
const holdThenBlur = (code, frames) => async (page) => {
  const from = await page.evaluate(() => Scrollglass.page.frames());
  await page.keyboard.down(code);
  await page.waitForFunction((n) => Scrollglass.page.frames() >= n, { polling: 'raf' }, from + frames);
  await page.evaluate(() => window.dispatchEvent(new Event('blur')));
  await settle(page);  // never at rest while the key is held
  await page.keyboard.up(code);
};

// An on-screen key of a touch screen, held by a finger for some frames.
const touch = (label, frames) => async (page) => {
  const from = await page.evaluate(() => Scrollglass.page.frames());
  const finger = (type, name) => page.evaluate((t, n) => {
    const button = [...document.querySelectorAll('#touch button')].find((b) => b.textContent === n);
    button.dispatchEvent(new PointerEvent(t, { pointerId: 7, pointerType: 'touch', bubbles: true }));
  }, type, name);
  await finger('pointerdown', label);
  await page.waitForFunction((n) => Scrollglass.page.frames() >= n, { polling: 'raf' }, from + frames);
  await finger('pointerup', label);
};

// The wheel over the picture, notches toward the user.
const wheel = (notches) => async (page) => {
  const box = await (await page.$('#screen')).boundingBox();
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  for (let i = 0; i < notches; ++i) await page.mouse.wheel({ deltaY: 100 });
};

// A finger (or the mouse) moved up the picture: what is below comes up.
const drag = (pixels) => async (page) => {
  const box = await (await page.$('#screen')).boundingBox();
  const x = box.x + box.width / 2, y = box.y + box.height * 0.8;
  await page.mouse.move(x, y);
  await page.mouse.down();
  for (let i = 1; i <= 10; ++i) await page.mouse.move(x, y - (pixels * i) / 10);
  await page.mouse.up();
};

// Quick taps, all within a frame or so, as a key held by the keyboard's own
// repeat or a restless user gives them.
const quickTaps = (code, count) => async (page) => page.evaluate((c, n) => {
  for (let i = 0; i < n; ++i)
    for (const type of ['keydown', 'keyup']) window.dispatchEvent(new KeyboardEvent(type, { code: c }));
}, code, count);

// Down held for `seconds` of a display refreshing at `hz`, its refreshes
// given by the test (a requestAnimationFrame of its own, each refresh at a
// time of its choosing): the emulated frames after them must be the PC's
// 70.086 a second, within one. The browser's own is given back after.
const paced = (hz, seconds) => async (page, problems) => {
  await page.evaluate(() => {
    const real = window.requestAnimationFrame.bind(window);
    const queue = [];
    window.requestAnimationFrame = (callback) => queue.push(callback);
    window.refreshes = {
      async run(hz, count) {
        const counts = [];
        for (let i = 0, t = 1000; i <= count; ++i, t += 1000 / hz) {
          for (const callback of queue.splice(0)) callback(t);
          await new Promise((resolve) => setTimeout(resolve, 0));  // the machine runs what it was given
          if (i === 0 || i === count) counts.push(Scrollglass.page.frames());
        }
        return counts;
      },
      end() {
        window.requestAnimationFrame = real;
        for (const callback of queue.splice(0)) real(callback);
      },
    };
  });
  await page.keyboard.down('ArrowDown');
  await page.waitForFunction(() => document.body.dataset.rest === 'no', { polling: 10 });
  const [first, last] = await page.evaluate((h, n) => window.refreshes.run(h, n), hz, Math.round(hz * seconds));
  await page.keyboard.up('ArrowDown');
  await page.evaluate(() => window.refreshes.end());
  const want = 70.086 * seconds;
  if (Math.abs(last - first - want) > 1) problems.push(`${last - first} frames in ${seconds} s at ${hz} Hz, not ${want.toFixed(1)}`);
};

const click = (selector) => async (page) => page.click(selector);

// Fullscreen from the page's button; resolves once the browser has it.
const fullscreen = async (page) => {
  // The side's button, or on a touch screen the touch keys' own.
  await page.click(await page.evaluate(() => (document.getElementById('fullscreen').offsetParent ? '#fullscreen' : '#touch-fullscreen')));
  await page.waitForFunction(() => document.fullscreenElement !== null);
};

// A file of the list, by its host name.
const choose = (host) => async (page) => {
  await page.evaluate((h) => document.querySelector(`#list li[data-host="${h}"] button`).click(), host);
  await page.waitForFunction((h) => document.querySelector('#list li.current')?.dataset.host === h, {}, host);
};

// Steps through the page's controls.
const startAgain = async (page) => {
  const runs = await page.evaluate(() => Scrollglass.page.runs());
  await page.click('#again');
  await page.waitForFunction((n) => Scrollglass.page.runs() === n, {}, runs + 1);
};
const startOn = (pattern, attribute) => async (page) => {
  const runs = await page.evaluate(() => Scrollglass.page.runs());
  for (const [field, text] of [['#pattern', pattern], ['#attribute', attribute]]) {
    await page.click(field, { clickCount: 3 });
    await page.keyboard.press('Backspace');
    await page.type(field, text);  // typing in the form is not for the PC
  }
  await page.click('#start');
  await page.waitForFunction((n) => Scrollglass.page.runs() === n, {}, runs + 1);
};

// A case's check (async (page, frame) giving problems): the picture's place
// and scale on the page, against what each screen should get: `device` a
// whole scale in the screen's own pixels with sharp pixels (the page's
// screenshot of the canvas, in those pixels, equals sg --headless's frame
// scaled), or `fills` the view's width or height. The picture lies wholly
// inside the viewport, and so do the touch screen's keys and a control that
// opens files.
const placed = (want) => async (page, frame) => {
  const got = await page.evaluate(() => {
    const rect = (e) => { const r = e.getBoundingClientRect(); return [r.left, r.top, r.right, r.bottom]; };
    const view = document.getElementById('view');
    const shown = (e) => e.offsetParent !== null;
    document.activeElement?.blur();  // the focus ring is drawn over the picture's edge
    return {
      canvas: rect(document.getElementById('screen')),
      view: [view.clientWidth, view.clientHeight],
      keys: [...document.querySelectorAll('#touch button:not([hidden])')].filter(shown).map(rect),
      opens: [...document.querySelectorAll('#open, #touch-open')].filter(shown).map(rect),
      viewport: [window.innerWidth, window.innerHeight],
      ratio: window.devicePixelRatio,
      fullscreen: document.fullscreenElement !== null,
    };
  });
  const problems = [];
  const [vw, vh] = got.viewport;
  const inside = ([l, t, r, b]) => l >= 0 && t >= 0 && r <= vw + 0.5 && b <= vh + 0.5;
  if (!inside(got.canvas)) problems.push(`the picture at ${got.canvas} is not inside ${vw} x ${vh}`);
  if (want.touch && got.keys.length < 10) problems.push(`${got.keys.length} on-screen keys shown`);
  for (const key of got.keys) if (!inside(key)) problems.push(`an on-screen key at ${key} is out of sight`);
  // Fullscreen is the picture's alone (and the touch keys'); Esc or F11 leaves it.
  if (!got.fullscreen && !got.opens.some(inside)) problems.push(`no control that opens files in sight (${got.opens.map((r) => `[${r}]`).join(' ')})`);
  const [l, t, r, b] = got.canvas;
  const [w, h] = [r - l, b - t];
  if (want.device) {
    const k = want.device, ratio = got.ratio;
    if (Math.abs(w * ratio - kWidth * k) > 0.5 || Math.abs(h * ratio - kHeight * k) > 0.5)
      problems.push(`${w} x ${h} at ${ratio} screen pixels a pixel, not a scale of ${k} of them`);
    // The screen's own pixels: each of the frame's must be k x k of them, of its colour.
    const shot = decodePng(await page.screenshot());
    const [x0, y0] = [Math.round(l * ratio), Math.round(t * ratio)];
    const crop = { width: kWidth * k, height: kHeight * k, rgb: new Uint32Array(kWidth * k * kHeight * k) };
    for (let y = 0; y < crop.height; ++y)
      crop.rgb.set(shot.rgb.subarray((y0 + y) * shot.width + x0, (y0 + y) * shot.width + x0 + crop.width), y * crop.width);
    const diff = compare(shrink(crop, k, problems), frame, kHeight);
    if (diff) problems.push(`the screen's pixels against the frame at a scale of ${k} of them: ${diff}`);
  } else {
    const [side, space] = want.fills === 'width' ? [w, got.view[0]] : [h, got.view[1]];
    if (Math.abs(side - space) > 1) problems.push(`${w} x ${h} does not fill the ${want.fills} of ${got.view}`);
    if (Math.abs(w / h - kWidth / kHeight) > 0.01) problems.push(`${w} x ${h} is not the picture's shape`);
  }
  return problems;
};

// A step: the picture on the page has this width to height; dots: the
// frame's width in the canvas's 720 (640 for 8-dot letters, in its middle).
const shaped = (ratio, dots = 720) => async (page, problems) => {
  const [w, h] = await page.evaluate((dots) => {
    const r = document.getElementById('screen').getBoundingClientRect();
    return [r.width * dots / 720, r.height];
  }, dots);
  if (Math.abs(w / h - ratio) > 0.01) problems.push(`${w} x ${h}, not ${ratio.toFixed(2)} wide to 1 high`);
};

// A case's check: axe-core (web/package-lock.json) finds no violation of the
// rules it checks on the page as it stands.
const accessible = async (page) => {
  const path = require('path');
  await page.addScriptTag({ path: path.join(__dirname, '..', 'node_modules', 'axe-core', 'axe.min.js') });
  return page.evaluate(async () => {
    const { violations } = await axe.run(document, {
      resultTypes: ['violations'], preload: false, rules: { 'target-size': { enabled: true } },  // WCAG 2.2's, off by default
    });
    return violations.map((v) => `axe ${v.id} (${v.help}): ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`);
  });
};

module.exports = {
  settle, tap, hold, holdThenBlur, touch, wheel, drag, quickTaps, click, fullscreen, choose, startAgain, startOn,
  placed, shaped, accessible, paced,
};
