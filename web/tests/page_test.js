#!/usr/bin/env node
// The page in Debian's headless Chromium, from file:// (and once from a
// static server on 127.0.0.1), case by case, each in a fresh browser context:
// keys through the page's keyboard, wheel and pointer events, files through
// its file input or a drop. Each case ends at rest and its canvas must equal,
// pixel for pixel, the shot that `sg --headless` takes of the same keys at
// the same frames (the page gives its keys as a key script) over the same
// files. No case may log a console error or make a request beyond the
// page's own files.
//   node web/tests/page_test.js [WEB_BUILD_DIR] [NATIVE_BUILD_DIR]
//   SG_WEB_SCREENSHOTS=docs ...   also keeps the README's pictures of the page
'use strict';
const { execFileSync, spawnSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { launch } = require('./browser.js');
const { decodePng } = require('./png.js');

const repo = path.resolve(__dirname, '..', '..');
const webBuild = path.resolve(process.argv[2] || path.join(repo, 'build', 'web'));
const nativeBuild = path.resolve(process.argv[3] || path.join(repo, 'build', 'plain'));
const site = path.join(webBuild, 'site');
const sg = path.join(nativeBuild, 'host', 'sg');
const sgRender = path.join(nativeBuild, 'host', 'sg-render');
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'sg-page-test-'));
const kWidth = 720, kHeight = 400;

// A folder of art files: { name: bytes }.
let folders = 0;
function folder(files) {
  const dir = path.join(scratch, `files${++folders}`);
  fs.mkdirSync(dir);
  for (const [name, bytes] of Object.entries(files)) {
    const file = path.join(dir, name);
    if (typeof bytes === 'number') fs.truncateSync((fs.closeSync(fs.openSync(file, 'w')), file), bytes);  // sparse
    else fs.writeFileSync(file, bytes);
  }
  return dir;
}
const demo = { 'sgdemo.ans': fs.readFileSync(path.join(repo, 'demo', 'sgdemo.ans')) };
const picture = (colour, text) => Buffer.from(`\x1b[1;3${colour}m${text}\r\n`.repeat(40), 'latin1');
const manyFiles = () => {
  const files = {};
  for (let i = 1; i <= 300; ++i) files[`P${String(i).padStart(3, '0')}.ANS`] = picture(i % 8, `picture ${i}`);
  return files;
};
const twentyMegabytes = () => {
  const line = Buffer.from('\x1b[0;1;34m\xdb\xdb\xb2\xb2\xb1\xb1\xb0\xb0 twenty megabytes of art\r\n', 'latin1');
  return { 'BIG.ANS': Buffer.concat(Array(Math.ceil((20 << 20) / line.length)).fill(line)) };
};

// A zip made by Python's zipfile: { name: bytes } entries, deflated; an entry
// given as { bytes, encrypted } is marked encrypted, { bytes, damaged } has a
// byte of its data changed, { bytes, stored } is not compressed.
function zipOf(entries) {
  const out = path.join(scratch, `pack${++folders}.zip`);
  const list = Object.entries(entries).map(([name, e]) => {
    const { bytes, ...how } = Buffer.isBuffer(e) ? { bytes: e } : e;
    return { name, data: bytes.toString('base64'), ...how };
  });
  const script = `
import base64, json, sys, zipfile
out, entries = sys.argv[1], json.loads(sys.stdin.read())
with zipfile.ZipFile(out, 'w') as z:
    for e in entries:
        info = zipfile.ZipInfo(e['name'], (2000, 1, 1, 0, 0, 0))
        info.compress_type = zipfile.ZIP_STORED if e.get('stored') else zipfile.ZIP_DEFLATED
        z.writestr(info, base64.b64decode(e['data']))
        e['local'] = info.header_offset
data = bytearray(open(out, 'rb').read())
for e in entries:
    name = e['name'].encode()
    if e.get('damaged'): data[e['local'] + 30 + len(name) + 4] ^= 0x55
    if e.get('encrypted'):  # bit 0 of the flags, in the local header and the central directory
        data[e['local'] + 6] |= 1
        at = data.find(b'PK\\1\\2')
        while data[at + 46:at + 46 + len(name)] != name: at = data.find(b'PK\\1\\2', at + 4)
        data[at + 8] |= 1
open(out, 'wb').write(data)
`;
  execFileSync('python3', ['-c', script, out], { input: JSON.stringify(list) });
  return fs.readFileSync(out);
}

// A file of SAUCE: the art, then the comment block and the record.
const field = (text, width) => Buffer.from(text.padEnd(width, ' ').slice(0, width), 'latin1');
const sauced = (art, { title, author, group, date, comments }) => Buffer.concat([
  art, Buffer.from([0x1a]),
  ...(comments.length ? [Buffer.from('COMNT', 'latin1'), ...comments.map((c) => field(c, 64))] : []),
  Buffer.from('SAUCE00', 'latin1'), field(title, 35), field(author, 20), field(group, 20), field(date, 8),
  Buffer.alloc(4), Buffer.from([1, 1]), Buffer.alloc(8), Buffer.from([comments.length, 0]), Buffer.alloc(22),
]);
// Blinking cells on blue, with a record that asks for iCE colours (or for
// what tflags says).
const iceArt = (tflags = 0x01) => {
  const blinking = picture(7, 'bright background').toString('latin1').replace(/\x1b\[1;37m/g, '\x1b[5;44m');
  const art = sauced(Buffer.from(blinking, 'latin1'), {
    title: 'Ice', author: '', group: '', date: '', comments: [],
  });
  art[art.length - 128 + 105] = tflags;  // TFlags: 01h iCE colours, 02h 8 dots
  return { 'ICE.ANS': art };
};
// A picture whose record asks for what tflags says (08h: the legacy aspect).
const flagged = (tflags, text) => {
  const art = sauced(picture(3, text), { title: '', author: '', group: '', date: '', comments: [] });
  art[art.length - 128 + 105] = tflags;
  return art;
};
const withSauce = {
  'PLAIN.ANS': picture(2, 'no record'),
  'SAUCED.ANS': sauced(picture(5, 'with a record'), {
    title: 'Glass', author: 'Quill', group: 'Ink Group', date: '19960512', comments: ['Made for the page test'],
  }),
};

// Steps through the page's keyboard; each is followed by a wait for rest.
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

const click = (selector) => async (page) => page.click(selector);

// Fullscreen from the page's button; resolves once the browser has it.
const fullscreen = async (page) => {
  await page.click('#fullscreen');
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

// The picture's place and scale on the page, against what each screen
// should get: `scale` a whole scale with sharp pixels (the page's shot of the
// canvas equals sg --headless's frame scaled), or `fills` the view's width or
// height. The picture lies wholly inside the viewport, and so do the touch
// screen's keys.
const placed = (want) => async (page, frame) => {
  const got = await page.evaluate(() => {
    const rect = (e) => { const r = e.getBoundingClientRect(); return [r.left, r.top, r.right, r.bottom]; };
    const view = document.getElementById('view');
    return {
      canvas: rect(document.getElementById('screen')),
      view: [view.clientWidth, view.clientHeight],
      keys: [...document.querySelectorAll('#touch button:not([hidden])')].filter((b) => b.offsetParent).map(rect),
      viewport: [window.innerWidth, window.innerHeight],
    };
  });
  const problems = [];
  const [vw, vh] = got.viewport;
  const inside = ([l, t, r, b]) => l >= 0 && t >= 0 && r <= vw + 0.5 && b <= vh + 0.5;
  if (!inside(got.canvas)) problems.push(`the picture at ${got.canvas} is not inside ${vw} x ${vh}`);
  if (want.touch && got.keys.length < 10) problems.push(`${got.keys.length} on-screen keys shown`);
  for (const key of got.keys) if (!inside(key)) problems.push(`an on-screen key at ${key} is out of sight`);
  const [l, t, r, b] = got.canvas;
  const [w, h] = [r - l, b - t];
  if (want.scale) {
    if (w !== kWidth * want.scale || h !== kHeight * want.scale) problems.push(`${w} x ${h}, not scale ${want.scale}`);
    const shot = decodePng(await page.screenshot({ clip: { x: l, y: t, width: w, height: h } }));
    const diff = compare(shrink(shot, want.scale, problems), frame, kHeight);
    if (diff) problems.push(`the page's pixels against the frame at scale ${want.scale}: ${diff}`);
  } else {
    const [side, space] = want.fills === 'width' ? [w, got.view[0]] : [h, got.view[1]];
    if (Math.abs(side - space) > 1) problems.push(`${w} x ${h} does not fill the ${want.fills} of ${got.view}`);
    if (Math.abs(w / h - kWidth / kHeight) > 0.01) problems.push(`${w} x ${h} is not the picture's shape`);
  }
  return problems;
};

// A step: the picture on the page has this width to height.
const shaped = (ratio) => async (page, problems) => {
  const [w, h] = await page.evaluate(() => {
    const r = document.getElementById('screen').getBoundingClientRect();
    return [r.width, r.height];
  });
  if (Math.abs(w / h - ratio) > 0.01) problems.push(`${w} x ${h}, not ${ratio.toFixed(2)} wide to 1 high`);
};

const touchScreen = (width, height) => ({ width, height, hasTouch: true, isMobile: true });

const cases = [
  {
    name: '390 x 844, a phone upright',
    viewport: touchScreen(390, 844),
    check: placed({ fills: 'width', touch: true }),
    picture: 'web-phone.png',
  },
  { name: '844 x 390, a phone on its side', viewport: touchScreen(844, 390), check: placed({ fills: 'height', touch: true }) },
  {
    name: '844 x 390 fullscreen: the keys with the picture',
    viewport: touchScreen(844, 390),
    steps: [fullscreen],
    check: placed({ fills: 'height', touch: true }),
  },
  { name: '800 x 600', viewport: { width: 800, height: 600 }, check: placed({ fills: 'width' }) },
  { name: '1280 x 800', check: placed({ scale: 1 }), picture: 'web.png' },
  {
    name: '1366 x 768 fullscreen',
    viewport: { width: 1366, height: 768 },
    steps: [fullscreen],
    check: placed({ scale: 1 }),
  },
  {
    name: '1366 x 768 fullscreen, filled',
    viewport: { width: 1366, height: 768 },
    steps: [click('#fit'), fullscreen],
    check: placed({ fills: 'width' }),
    picture: 'web-fullscreen.png',
  },
  { name: "1920 x 1080, the demo's first screen", viewport: { width: 1920, height: 1080 }, check: placed({ scale: 2 }) },
  {
    name: '1280 x 800 filled, kept for the next visit',
    steps: [click('#fit'), async (page) => { await page.reload(); await page.waitForFunction(() => Scrollglass.page?.runs() === 1); }],
    check: placed({ fills: 'width' }),
  },
  { name: '4:3 ticked, then Down held: the keys go to the picture', steps: [click('#aspect'), hold('ArrowDown', 20)], keys: /^\d+ \+down \d+ -down $/ },
  { name: 'Down held for 40 frames, then at rest', steps: [hold('ArrowDown', 40)], keys: /\+down \d+ -down/ },
  {
    name: 'keypad Down and Page Down held',
    steps: [hold('Numpad2', 20), hold('PageDown', 30)],
    keys: /\+kpdown \d+ -kpdown.*\+pgdn \d+ -pgdn/,
  },
  { name: 'focus lost with Down held', steps: [holdThenBlur('ArrowDown', 20)], keys: /^\d+ \+down \d+ -down $/ },
  {
    name: 'on-screen keys: Down held, then Dimmer',
    steps: [touch('Down', 30), touch('Dimmer', 2)],
    keys: /\+down \d+ -down.*\+kpminus/,
  },
  {
    name: 'keypad minus dims the picture',
    steps: [tap('NumpadSubtract'), tap('NumpadSubtract')],
    keys: /\+kpminus.*\+kpminus/,
  },
  {
    name: "the main keyboard's minus and equals as the keypad's",
    steps: [tap('Minus'), tap('Minus'), tap('Equal')],
    keys: /^\d+ \+kpminus .*\+kpminus .*\+kpplus \d+ -kpplus $/,
  },
  { name: 'three wheel notches scroll down', steps: [wheel(3)], keys: /^\d+ \+down \d+ -down $/ },
  { name: 'a drag up the picture scrolls down', steps: [drag(200)], keys: /^\d+ \+down .*-down $/ },
  {
    name: '2,000 quick taps of Down, then Esc: all in a few frames',
    steps: [quickTaps('ArrowDown', 2000), quickTaps('Escape', 1)],
    ends: true,
    keys: /\+down .*\+esc/,
    frames: 60,
    message: /Scrollglass V\d/,
  },
  {
    name: 'two files through the file input, Right, Left',
    files: { 'ONE.ANS': picture(2, 'the first file'), 'TWO.ANS': picture(5, 'the second file') },
    steps: [tap('ArrowRight'), tap('ArrowLeft')],
    keys: /\+right.*\+left/,
  },
  {
    name: 'Esc shows the DOS screen with the exit line',
    steps: [tap('Escape')],
    ends: true,
    keys: /\+esc/,
    message: /^Scrollglass V\d/,
  },
  {
    name: 'Esc in fullscreen leaves fullscreen, and Start again',
    steps: [fullscreen, tap('Escape'), async (page) => {
      await page.waitForFunction(() => document.fullscreenElement === null);
    }, startAgain, hold('PageDown', 10)],
    keys: /^\d+ \+pgdn \d+ -pgdn $/,
  },
  {
    name: 'a pattern and an attribute typed in the form',
    files: { 'ONE.ANS': picture(2, 'the first file'), 'TWO.ANS': picture(5, 'the second file\x1b[0m') },
    steps: [startOn('T*.ANS', '$1F'), hold('ArrowDown', 5)],
    keys: /^\d+ \+down \d+ -down $/,
    command: ['T*.ANS', '$1F'],
  },
  {
    name: 'a pattern no file matches: why, as text',
    steps: [startOn('NONE*.ANS', '')],
    ends: 'failed',
    message: /exit code 1: .*not found/i,
  },
  {
    name: 'files dropped on the page',
    dropped: { 'DROP1.ANS': picture(6, 'dropped first'), 'DROP2.ANS': picture(4, 'dropped second') },
    steps: [tap('Enter')],
    keys: /\+enter/,
  },
  { name: 'an empty file', files: { 'EMPTY.ANS': Buffer.alloc(0) }, message: /Empty: EMPTY\.ANS/ },
  {
    name: 'an art pack: its files and the list under its name, stepped through as sg shows the pack',
    files: {
      'PACK.ZIP': zipOf({
        'ONE.ANS': picture(1, 'first of the pack'), 'Second Of The Pack.ans': picture(2, 'second'),
        'THREE.ANS': { bytes: demo['sgdemo.ans'], stored: true },
      }),
    },
    steps: [tap('ArrowRight'), tap('ArrowRight')],
    keys: /\+right.*\+right/,
    command: ['PACK.ZIP'],
    list: ['PACK.ZIP: 3 files', 'ONE.ANS', 'Second Of The Pack.ans (SECOND~1.ANS)', 'THREE.ANS'],
    picture: 'web-pack.png',
  },
  {
    name: 'a pack with entries left out, each named, and a folder',
    files: {
      'BAD.ZIP': zipOf({
        'GOOD.ANS': picture(4, 'good'), '../evil.ans': picture(5, 'evil'),
        'LOCKED.ANS': { bytes: picture(6, 'locked'), encrypted: true },
        'SUB/IN.ANS': picture(2, 'in a folder'),
        // In a folder: sg finds a zip's damaged entry only when it is opened, and lists it until then.
        'SUB/BROKEN.ANS': { bytes: picture(7, 'broken'), damaged: true },
      }),
    },
    command: ['BAD.ZIP'],
    listed: [2, 3],  // the pack's name and GOOD.ANS
    message: /BAD\.ZIP: 1 more files in its folders SUB.*BAD\.ZIP\/\.\.\/evil\.ans: a name that leads out of the archive \(".."\); left out\..*BAD\.ZIP\/LOCKED\.ANS: encrypted; left out\..*BAD\.ZIP\/SUB\/BROKEN\.ANS: damaged/,
  },
  {
    name: '"as made" ticked at first: iCE colours followed, and said in the caption',
    files: iceArt(),
    headless: ['--as-made'],
    shown: { title: 'Ice - ICE.ANS (iCE) - Scrollglass', caption: /^Ice - ICE\.ANS \(iCE\)$/ },
  },
  {
    name: '"as made" unticked: the viewer starts again without, says so, and the box is kept for the next visit',
    files: iceArt(),
    compared: demo,
    steps: [click('#as-made'), async (page, problems) => {
      await page.waitForFunction(() => Scrollglass.page.runs() === 3);
      await page.waitForFunction(() => /not as made: iCE/.test(document.getElementById('caption').innerText));
      await page.reload();
      await page.waitForFunction(() => Scrollglass.page?.runs() === 1);
      if (await page.evaluate(() => document.getElementById('as-made').checked)) problems.push('"as made" ticked again');
    }],
  },
  {
    name: '"as made": a file that asks for 4:3 shown 4:3, the next square, and 4:3 again stepping back',
    files: { 'A.ANS': flagged(0x08, 'legacy aspect'), 'B.ANS': picture(2, 'square') },
    headless: ['--as-made'],
    steps: [shaped(4 / 3), tap('ArrowRight'), shaped(720 / 400), tap('ArrowLeft'), shaped(4 / 3)],
    keys: /\+right.*\+left/,
  },
  {
    name: '"as made" unticked: a file that asks for 4:3 shown square',
    files: { 'A.ANS': flagged(0x08, 'legacy aspect') },
    steps: [shaped(4 / 3), click('#as-made'), (page) => page.waitForFunction(() => Scrollglass.page.runs() === 3), shaped(720 / 400)],
  },
  {
    name: 'title and caption with and without SAUCE, then the list',
    files: withSauce,
    shown: { title: 'PLAIN.ANS - Scrollglass', caption: /^PLAIN\.ANS$/ },
    steps: [tap('ArrowRight'), async (page, problems) => {
      const title = await page.title();
      const caption = await page.evaluate(() => document.getElementById('caption').innerText);
      if (title !== 'Glass by Quill / Ink Group - SAUCED.ANS - Scrollglass') problems.push(`title "${title}"`);
      if (!/Dated 1996-05-12/.test(caption) || !/Made for the page test/.test(caption)) problems.push(`caption "${caption}"`);
    }, choose('PLAIN.ANS')],
    keys: /\+right.*\+left/,
    list: ['PLAIN.ANS', 'SAUCED.ANS'],
  },
  {
    name: 'a long name: listed with its alias, the caption names it',
    files: {
      'A picture with a long name.ans': picture(3, 'long name'), 'B.ANS': picture(4, 'short'),
      'an_even_longer_name_without_a_single_space_in_it.ans': picture(5, 'longer name'),
    },
    // DOS lists them by their DOS names.
    shown: { title: 'an_even_longer_name_without_a_single_space_in_it.ans - Scrollglass', caption: /Known to DOS as AN_EVE~1\.ANS/ },
    list: ['an_even_longer_name_without_a_single_space_in_it.ans (AN_EVE~1.ANS)', 'A picture with a long name.ans (APICTU~1.ANS)', 'B.ANS'],
    steps: [async (page, problems) => {
      const [scroll, width] = await page.evaluate(() => [document.getElementById('side').scrollWidth, document.getElementById('side').clientWidth]);
      if (scroll > width) problems.push(`the side panel's content is ${scroll} px wide in ${width}`);
    }],
  },
  {
    name: '.hidden.ans alone: stored without its dot, and shown',
    files: { '.hidden.ans': picture(3, 'a hidden name') },
    compared: { '_hidden.ans': picture(3, 'a hidden name') },
    message: /stored as: \.hidden\.ans as _hidden\.ans\./,
    shown: { title: '_hidden.ans - Scrollglass' },
    list: ['_hidden.ans'],
  },
  { name: 'a file of 20 MB', files: twentyMegabytes(), steps: [hold('PageDown', 60)], keys: /\+pgdn/ },
  {
    name: '300 files at once: the first 255 by name',
    files: manyFiles(),
    steps: [tap('ArrowLeft')],
    keys: /\+left/,
    message: /^Left out, past the first 255 files, all the viewer takes: P256\.ANS, P257\.ANS, P258\.ANS and 42 more\.$/,
    listed: [255, 45],
  },
  {
    name: 'a file larger than 64 MB, and files past the bound in all',
    before: (page) => page.evaluate(() => { Scrollglass.files.limits.total = 4000; }),
    files: { 'A.ANS': picture(1, 'a'.repeat(30)), 'B.ANS': picture(2, 'b'.repeat(30)), 'C.ANS': picture(3, 'c'.repeat(30)), 'HUGE.ANS': 65 << 20 },
    leftOut: ['C.ANS', 'HUGE.ANS'],
    message: /Left out, past the 0\.0 MB the page holds in all: C\.ANS\.Left out, larger than 64\.0 MB: HUGE\.ANS \(65\.0 MB\)\./,
    listed: [2, 2],
  },
  {
    name: 'Download as PNG: the file shown, as sg-render draws it',
    files: withSauce,
    steps: [tap('ArrowRight')],
    keys: /\+right/,
    png: { index: 2, count: 2 },  // the status row as the viewer gives it
  },
  // "as made" ticked: bright backgrounds, 8-dot letters and 640 wide, as
  // sg-render --as-made draws it; unticked, the DOS picture.
  {
    name: 'Download as PNG of an iCE, 8-dot file "as made"',
    files: iceArt(0x03),
    headless: ['--as-made'],
    png: { index: 1, count: 1, asMade: true, width: 640 },
  },
  {
    name: 'Download as PNG of an iCE, 8-dot file not "as made"',
    files: iceArt(0x03),
    steps: [click('#as-made'), (page) => page.waitForFunction(() => Scrollglass.page.runs() === 3)],
    png: { index: 1, count: 1, asMade: false, width: 720 },
  },
  { name: 'from a static server on 127.0.0.1: Down held', server: true, steps: [hold('ArrowDown', 20)], keys: /\+down/ },
];

// Waits for the program to rest (waiting for a key) or to end.
const settle = (page) => page.waitForFunction(
  () => document.body.dataset.rest === 'yes' || document.body.dataset.state === 'ended',
  { timeout: 60000 });

// A picture of whole scale k as the 720-wide one: each k x k block must be
// of one colour (pixels repeated, not blended).
function shrink(big, k, problems) {
  if (k === 1) return big;
  const width = big.width / k, height = Math.floor(big.height / k);
  const rgb = new Uint32Array(width * height);
  let blended = 0;
  for (let y = 0; y < height; ++y)
    for (let x = 0; x < width; ++x) {
      const p = big.rgb[y * k * big.width + x * k];
      rgb[y * width + x] = p;
      for (let dy = 0; dy < k; ++dy)
        for (let dx = 0; dx < k; ++dx) if (big.rgb[(y * k + dy) * big.width + x * k + dx] !== p) ++blended;
    }
  if (blended) problems.push(`${blended} pixels of the scale-${k} picture are not their block's colour`);
  return { width, height, rgb };
}

async function canvasPicture(page, problems) {
  const url = await page.evaluate(() => document.getElementById('screen').toDataURL('image/png'));
  const picture = decodePng(Buffer.from(url.split(',')[1], 'base64'));
  return shrink(picture, picture.width / kWidth, problems);
}

// The page's PNG of the file shown, by its download button, into the
// case's download folder.
async function downloaded(page, dir) {
  await page.click('#download');
  let names = [];
  for (let waited = 0; waited < 30000 && !(names.length === 1 && names[0].endsWith('.png')); waited += 100) {
    await new Promise((resolve) => setTimeout(resolve, 100));
    names = fs.readdirSync(dir);
  }
  if (names.length !== 1 || !names[0].endsWith('.png')) throw new Error(`downloaded: ${names.join(', ') || 'nothing'}`);
  return { name: names[0], picture: decodePng(fs.readFileSync(path.join(dir, names[0]))) };
}

// A static server of the site on 127.0.0.1, for as long as one case needs it.
function serve() {
  const http = require('http');
  const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.png': 'image/png' };
  const server = http.createServer((request, response) => {
    const file = path.join(site, path.normalize(decodeURIComponent(request.url.split('?')[0])).replace(/^\/+/, '') || 'index.html');
    if (!file.startsWith(site) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      response.writeHead(404);
      response.end();
      return;
    }
    response.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream' });
    fs.createReadStream(file).pipe(response);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

// sg --headless's shot of the same keys over the same files.
function headlessShot(dir, script, name, command, options = []) {
  const shot = path.join(scratch, `${name}.png`);
  const run = spawnSync(sg, ['--headless', ...options, `--keys=${script} idle shot:${shot}`, ...command], { cwd: dir });
  if (!fs.existsSync(shot)) throw new Error(`sg --headless took no shot: ${run.stderr}`);
  return centred(decodePng(fs.readFileSync(shot)));
}

// A 640-wide frame (8-dot letters) as the page draws it: in the middle of
// its 720-wide canvas, on black.
function centred(frame) {
  if (frame.width >= kWidth) return frame;
  const margin = (kWidth - frame.width) / 2, rgb = new Uint32Array(kWidth * frame.height);
  for (let y = 0; y < frame.height; ++y)
    rgb.set(frame.rgb.subarray(y * frame.width, (y + 1) * frame.width), y * kWidth + margin);
  return { width: kWidth, height: frame.height, rgb };
}

// The DOS screen after the run: the prompt, then the line the program wrote
// last (its exit line, from sg --headless's console echo), drawn by sg-render.
function dosScreen(dir, script, name) {
  const run = spawnSync(sg, ['--headless', `--keys=${script}`, '*.*'], { cwd: dir, encoding: 'utf8' });
  if (run.status !== 0) throw new Error(`sg --headless ended with ${run.status}: ${run.stderr}`);
  const lines = run.stdout.trimEnd().split('\n');
  const text = path.join(scratch, `${name}.txt`);
  fs.writeFileSync(text, Buffer.from(`C:\\>SG *.*\r\n\r\n${lines[lines.length - 1]}\r\n`, 'latin1'));
  const out = path.join(scratch, `${name}-dos.png`);
  execFileSync(sgRender, [text, '-o', out]);
  return decodePng(fs.readFileSync(out));
}

// Differences between two pictures in the rows [0, rows): "" when equal.
function compare(got, want, rows, width = kWidth) {
  if (got.width !== width || want.width !== width) return `widths ${got.width} and ${want.width}`;
  let count = 0, first = '';
  for (let i = 0; i < width * rows; ++i) {
    if (got.rgb[i] === want.rgb[i]) continue;
    if (!count++) first = ` first at (${i % width}, ${Math.floor(i / width)}): ` +
      `${got.rgb[i].toString(16)} for ${want.rgb[i].toString(16)}`;
  }
  return count ? `${count} pixels differ,${first}` : '';
}

async function runCase(browser, c, index) {
  const downloads = fs.mkdtempSync(path.join(scratch, 'downloads-'));
  const context = await browser.createBrowserContext({ downloadBehavior: { policy: 'allow', downloadPath: downloads } });
  const page = await context.newPage();
  const server = c.server ? await serve() : null;
  const origin = server ? `http://127.0.0.1:${server.address().port}/` : 'file://' + site + '/';
  const problems = [];
  page.on('console', (m) => { if (m.type() === 'error' || m.type() === 'warn') problems.push(`console: ${m.text()}`); });
  page.on('pageerror', (e) => problems.push(`page error: ${e.message}`));
  page.on('request', (r) => {
    const url = r.url();
    const own = url.startsWith(origin) || url.startsWith('data:application/octet-stream') || url.startsWith('blob:');
    if (!own) problems.push(`request: ${url.slice(0, 100)}`);
  });
  page.on('response', (r) => { if (r.status() >= 400) problems.push(`${r.status()} for ${r.url()}`); });
  try {
    await page.setViewport(c.viewport || { width: 1280, height: 800 });
    await page.goto(origin + 'index.html');
    await page.waitForFunction(() => window.Scrollglass?.page?.runs() === 1);
    await settle(page);
    if (c.before) await c.before(page);
    let dir = folder(demo);
    if (c.files) {
      dir = folder(c.files);
      const input = await page.$('#picker');
      await input.uploadFile(...Object.keys(c.files).map((name) => path.join(dir, name)));
      await page.waitForFunction(() => Scrollglass.page.runs() === 2, { timeout: 60000 });
      await settle(page);
    }
    if (c.dropped) {
      dir = folder(c.dropped);
      const files = Object.entries(c.dropped).map(([name, bytes]) => [name, bytes.toString('base64')]);
      // Dragged over the page first: it says where they go, and no more once dropped.
      const shown = await page.evaluate((list) => {
        const transfer = new DataTransfer();
        for (const [name, base64] of list)
          transfer.items.add(new File([Uint8Array.from(atob(base64), (ch) => ch.charCodeAt(0))], name));
        const stage = document.getElementById('stage');
        const send = (type) => stage.dispatchEvent(new DragEvent(type, { dataTransfer: transfer, bubbles: true, cancelable: true }));
        const visible = () => !document.getElementById('drop').hidden;
        send('dragenter');
        send('dragover');
        const over = visible();
        send('drop');
        return [over, visible()];
      }, files);
      if (shown.join() !== 'true,false') problems.push(`the drop notice shown ${shown} (over, after the drop)`);
      await page.waitForFunction(() => Scrollglass.page.runs() === 2, { timeout: 60000 });
      await settle(page);
    }
    for (const name of c.leftOut || []) fs.rmSync(path.join(dir, name));
    if (c.compared) dir = folder(c.compared);
    const from = await page.evaluate(() => Scrollglass.page.frames());
    for (const step of c.steps || []) {
      await step(page, problems);
      await settle(page);
    }
    const script = await page.evaluate(() => Scrollglass.page.keyScript());
    const frames = await page.evaluate(() => Scrollglass.page.frames());
    const got = await canvasPicture(page, problems);
    const { message, state, title, caption, list } = await page.evaluate(() => ({
      message: document.getElementById('message').innerText.replace(/\n+/g, ''),
      state: document.body.dataset.state,
      title: document.title,
      caption: document.getElementById('caption').innerText.trim(),
      list: [...document.querySelectorAll('#list li')].map((li) => ({
        text: li.innerText.trim(), current: li.classList.contains('current'), refused: li.classList.contains('refused'),
      })),
    }));

    if (c.ends === 'failed') {
      if (state !== 'ended') problems.push(`the program did not end (${state})`);
    } else if (c.ends) {
      if (state !== 'ended') problems.push(`the program did not end (${state})`);
      // The prompt and the exit line on rows 0 to 2; the cursor below them.
      const diff = compare(got, dosScreen(dir, script, `case${index}`), 48);
      if (diff) problems.push(`DOS screen: ${diff}`);
      if (got.rgb.slice(kWidth * 64).some((p) => p !== 0)) problems.push('the screen below the cursor is not empty');
    } else {
      if (state !== 'running') problems.push(`the program is not running (${state})`);
      const frame = headlessShot(dir, script, `case${index}`, c.command || ['*.*'], c.headless);
      const diff = compare(got, frame, kHeight);
      if (diff) problems.push(`against sg --headless --keys='${script}': ${diff}`);
      if (c.check) problems.push(...await c.check(page, frame));
    }
    if (c.png) {
      const current = list.find((item) => item.current);
      const host = current ? current.text.replace(/ \(.*\)$/, '') : '';
      const { name, picture } = await downloaded(page, downloads);
      if (name !== host.replace(/(\.[^.]*)?$/, '.png')) problems.push(`downloaded as ${name}, shown ${host}`);
      const out = path.join(scratch, `case${index}-render.png`);
      execFileSync(sgRender, [`--index=${c.png.index}`, `--count=${c.png.count}`, ...(c.png.asMade ? ['--as-made'] : []),
        path.join(dir, host), '-o', out], { stdio: ['ignore', 'ignore', 'ignore'] });
      const want = decodePng(fs.readFileSync(out));
      if (c.png.width && want.width !== c.png.width) problems.push(`sg-render's PNG is ${want.width} wide, not ${c.png.width}`);
      if (picture.height !== want.height) problems.push(`the PNG is ${picture.height} high, sg-render's ${want.height}`);
      else {
        const diff = compare(picture, want, want.height, want.width);
        if (diff) problems.push(`the PNG against sg-render's: ${diff}`);
      }
    }
    // The keys reached the machine (the comparison alone would pass without them).
    if (c.keys && !c.keys.test(script)) problems.push(`the machine took the keys "${script}"`);
    if (!c.keys && script) problems.push(`keys "${script}" where none were pressed`);
    if (c.frames && frames - from > c.frames) problems.push(`${frames - from} frames to the end, more than ${c.frames}`);
    if (c.message && !c.message.test(message)) problems.push(`the page says "${message}"`);
    if (!c.message && message) problems.push(`unexpected message "${message}"`);
    if (c.shown) {
      if (title !== c.shown.title) problems.push(`the title is "${title}"`);
      if (c.shown.caption && !c.shown.caption.test(caption)) problems.push(`the caption is "${caption}"`);
    }
    if (c.list) {
      const texts = list.map((item) => item.text);
      if (texts.join('|') !== c.list.join('|')) problems.push(`the list is ${texts.join(' | ')}`);
      if (list.filter((item) => item.current).length !== 1) problems.push('not one file of the list is marked');
    }
    if (c.listed) {
      const counts = [list.filter((item) => !item.refused).length, list.filter((item) => item.refused).length];
      if (counts.join() !== c.listed.join()) problems.push(`${counts[0]} files listed and ${counts[1]} refused`);
    }
    if (c.picture && process.env.SG_WEB_SCREENSHOTS)
      await page.screenshot({ path: path.join(process.env.SG_WEB_SCREENSHOTS, c.picture) });
  } finally {
    await context.close();
    if (server) server.close();
  }
  return problems;
}

(async () => {
  for (const tool of [sg, sgRender, path.join(site, 'index.html')])
    if (!fs.existsSync(tool)) throw new Error(`${tool} is missing: build the web and plain presets first`);
  const browser = await launch();
  let failed = 0;
  try {
    for (const [index, c] of cases.entries()) {
      const started = Date.now();
      let problems;
      try {
        problems = await runCase(browser, c, index);
      } catch (e) {
        problems = [String(e.stack || e)];
      }
      failed += problems.length ? 1 : 0;
      console.log(`${problems.length ? 'FAIL' : 'ok  '} ${c.name} (${Date.now() - started} ms)`);
      for (const p of problems) console.log(`     ${p}`);
    }
  } finally {
    await browser.close();
    fs.rmSync(scratch, { recursive: true, force: true });
  }
  console.log(failed ? `${failed} of ${cases.length} cases failed` : `all ${cases.length} cases passed`);
  process.exit(failed ? 1 : 0);
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
