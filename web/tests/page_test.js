#!/usr/bin/env node
// The page in Debian's headless Chromium, from file://, case by case: keys
// through the page's keyboard events, files through its file input. Each
// case ends at rest and its canvas must equal, pixel for pixel, the shot that
// `sg --headless` takes of the same keys at the same frames (the page gives
// its keys as a key script) over the same files. No case may log a console
// error or make a request beyond the page's own files.
//   node web/tests/page_test.js [WEB_BUILD_DIR] [NATIVE_BUILD_DIR]
//   SG_WEB_SCREENSHOT=page.png ...   also keeps a picture of the whole page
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
  for (const [name, bytes] of Object.entries(files)) fs.writeFileSync(path.join(dir, name), bytes);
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

// The picture's size on the page: a whole scale of 720 x 400 (or of the 4:3
// 720 x 540) that fits the space beside the controls, before and after the
// 4:3 box is ticked.
const sizes = async (page) => {
  const size = () => page.evaluate(() => {
    const c = document.getElementById('screen'), stage = document.getElementById('stage');
    return [c.clientWidth, c.clientHeight, stage.clientWidth, stage.clientHeight];
  });
  const problems = [];
  for (const [aspectHeight, label] of [[400, 'square pixels'], [540, '4:3']]) {
    if (aspectHeight === 540) await page.click('#aspect');
    const [w, h, sw, sh] = await size();
    const scale = Math.max(1, Math.floor(Math.min(sw / 720, sh / aspectHeight)));
    if (w !== 720 * scale || h !== aspectHeight * scale)
      problems.push(`${label}: ${w} x ${h} in ${sw} x ${sh}, not scale ${scale}`);
  }
  await page.click('#aspect');
  return problems;
};

const cases = [
  { name: "the demo's first screen", steps: [], check: sizes, viewport: { width: 1920, height: 1080 } },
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
    name: 'two files through the file input, Right, Left',
    files: { 'ONE.ANS': picture(2, 'the first file'), 'TWO.ANS': picture(5, 'the second file') },
    steps: [tap('ArrowRight'), tap('ArrowLeft')],
    keys: /\+right.*\+left/,
  },
  { name: 'Esc shows the DOS screen with the exit line', steps: [tap('Escape')], ends: true, keys: /\+esc/ },
  {
    name: 'Start again after Esc',
    steps: [tap('Escape'), startAgain, hold('PageDown', 10)],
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
    name: 'files dropped on the page',
    dropped: { 'DROP1.ANS': picture(6, 'dropped first'), 'DROP2.ANS': picture(4, 'dropped second') },
    steps: [tap('Enter')],
    keys: /\+enter/,
  },
  { name: 'an empty file', files: { 'EMPTY.ANS': Buffer.alloc(0) }, message: /Empty: EMPTY\.ANS/ },
  {
    name: 'a name that is not a DOS name gets its alias',
    files: { 'A picture with a long name.ans': picture(3, 'long name') },
    message: /A picture with a long name\.ans as APICTU~1\.ANS/,
  },
  { name: 'a file of 20 MB', files: twentyMegabytes(), steps: [hold('PageDown', 60)], keys: /\+pgdn/ },
  {
    name: '300 files at once: the first 255 by name',
    files: manyFiles(),
    steps: [tap('ArrowLeft')],
    keys: /\+left/,
    message: /300 files: the viewer takes the first 255 by name, up to P255\.ANS; the other 45 are left out/,
  },
];

// Waits for the program to rest (waiting for a key) or to end.
const settle = (page) => page.waitForFunction(
  () => document.body.dataset.rest === 'yes' || document.body.dataset.state === 'ended',
  { timeout: 60000 });

async function canvasPicture(page) {
  const url = await page.evaluate(() => document.getElementById('screen').toDataURL('image/png'));
  return decodePng(Buffer.from(url.split(',')[1], 'base64'));
}

// sg --headless's shot of the same keys over the same files.
function headlessShot(dir, script, name, command) {
  const shot = path.join(scratch, `${name}.png`);
  const run = spawnSync(sg, ['--headless', `--keys=${script} idle shot:${shot}`, ...command], { cwd: dir });
  if (!fs.existsSync(shot)) throw new Error(`sg --headless took no shot: ${run.stderr}`);
  return decodePng(fs.readFileSync(shot));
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
function compare(got, want, rows) {
  if (got.width !== kWidth || want.width !== kWidth) return `widths ${got.width} and ${want.width}`;
  let count = 0, first = '';
  for (let i = 0; i < kWidth * rows; ++i) {
    if (got.rgb[i] === want.rgb[i]) continue;
    if (!count++) first = ` first at (${i % kWidth}, ${Math.floor(i / kWidth)}): ` +
      `${got.rgb[i].toString(16)} for ${want.rgb[i].toString(16)}`;
  }
  return count ? `${count} pixels differ,${first}` : '';
}

async function runCase(browser, c, index) {
  const page = await browser.newPage();
  const problems = [];
  page.on('console', (m) => { if (m.type() === 'error' || m.type() === 'warn') problems.push(`console: ${m.text()}`); });
  page.on('pageerror', (e) => problems.push(`page error: ${e.message}`));
  page.on('request', (r) => {
    const url = r.url();
    const own = url.startsWith('file://' + site + '/') || url.startsWith('data:application/octet-stream');
    if (!own) problems.push(`request: ${url.slice(0, 100)}`);
  });
  await page.setViewport(c.viewport || { width: 1280, height: 800 });
  await page.goto('file://' + path.join(site, 'index.html'));
  await page.waitForFunction(() => window.Scrollglass?.page?.runs() === 1);
  await settle(page);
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
    await page.evaluate((list) => {
      const transfer = new DataTransfer();
      for (const [name, base64] of list)
        transfer.items.add(new File([Uint8Array.from(atob(base64), (ch) => ch.charCodeAt(0))], name));
      document.getElementById('stage').dispatchEvent(
        new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
    }, files);
    await page.waitForFunction(() => Scrollglass.page.runs() === 2, { timeout: 60000 });
    await settle(page);
  }
  for (const step of c.steps || []) {
    await step(page);
    await settle(page);
  }
  if (c.check) problems.push(...await c.check(page));
  const script = await page.evaluate(() => Scrollglass.page.keyScript());
  const got = await canvasPicture(page);
  const message = await page.evaluate(() => document.getElementById('message').textContent);
  const state = await page.evaluate(() => document.body.dataset.state);
  if (index === 0 && process.env.SG_WEB_SCREENSHOT) await page.screenshot({ path: process.env.SG_WEB_SCREENSHOT });
  await page.close();

  if (c.ends) {
    if (state !== 'ended') problems.push(`the program did not end (${state})`);
    // The prompt and the exit line on rows 0 to 2; the cursor below them.
    const diff = compare(got, dosScreen(dir, script, `case${index}`), 48);
    if (diff) problems.push(`DOS screen: ${diff}`);
    if (got.rgb.slice(kWidth * 64).some((p) => p !== 0)) problems.push('the screen below the cursor is not empty');
  } else {
    if (state !== 'running') problems.push(`the program is not running (${state})`);
    const diff = compare(got, headlessShot(dir, script, `case${index}`, c.command || ['*.*']), kHeight);
    if (diff) problems.push(`against sg --headless --keys='${script}': ${diff}`);
  }
  // The keys reached the machine (the comparison alone would pass without them).
  if (c.keys && !c.keys.test(script)) problems.push(`the machine took the keys "${script}"`);
  if (!c.keys && script) problems.push(`keys "${script}" where none were pressed`);
  if (c.message && !c.message.test(message)) problems.push(`the page says "${message}"`);
  if (!c.message && message) problems.push(`unexpected message "${message}"`);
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
