#!/usr/bin/env node
// The page in Debian's headless Chromium, from file:// (and once from a
// static server on 127.0.0.1), case by case (page_cases.js), each in a fresh
// browser context: keys through the page's keyboard, wheel and pointer
// events, files through its file input or a drop. Each case ends at rest and
// its canvas must equal, pixel for pixel, the shot that `sg --headless`
// takes of the same keys at the same frames (the page gives its keys as a
// key script) over the same files. No case may log a console error or make
// a request beyond the page's own files.
//   node web/tests/page_test.js [WEB_BUILD_DIR] [NATIVE_BUILD_DIR] [--case=ID]...
//       every case, or those named (ctest runs each alone: web.page.ID)
//   node web/tests/page_test.js --list     the cases' ids, one a line
//   SG_DOCS_PICTURES=docs ...   takes the README's pictures of the page again
//                                (without, they are compared with docs/)
'use strict';
const { execFileSync, spawnSync } = require('child_process');
const fs = require('fs');
const path = require('path');
const { cases, demo } = require('./page_cases.js');
const { builds, watch, openAtFirstRun, main } = require('./cases.js');
const { settle } = require('./page_steps.js');
const { kWidth, kHeight, compare, shrink, centred, departs } = require('./pictures.js');
const { decodePng } = require('./png.js');

const repo = path.resolve(__dirname, '..', '..');
const words = process.argv.slice(2);
const { site, sg, sgRender } = builds(words);
let scratch = '';  // the run's own folder, made when cases run


// A case's files as bytes: { name: bytes, or a size (sparse), or what makes the bytes }.
const made = (files) => Object.fromEntries(Object.entries(files).map(
  ([name, bytes]) => [name, typeof bytes === 'function' ? bytes() : bytes]));

// A folder of art files: { name: bytes, or a size (a sparse file) }.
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

// The canvas as the page shows it. Drawn through an OffscreenCanvas, the
// canvas's own picture follows a refresh or two later: read until two
// reads a few refreshes apart agree.
async function canvasPicture(page, problems) {
  const read = () => page.evaluate(() => new Promise((resolve) => {
    let refreshes = 3;
    const next = () => (--refreshes ? requestAnimationFrame(next) : resolve(document.getElementById('screen').toDataURL('image/png')));
    requestAnimationFrame(next);
  }));
  let url = await read();
  for (let tries = 0, again; tries < 50 && (again = await read()) !== url; ++tries) url = again;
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
  const types = {
    '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.png': 'image/png',
    '.webmanifest': 'application/manifest+json',
  };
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

// The page of a case, in a browser context of its own (or, for a case that
// installs, the browser's own profile, which no other case's server origin
// shares), loaded and at rest; what it logs or asks for beyond its own files
// goes into problems.
async function openPage(browser, c, problems) {
  const downloads = fs.mkdtempSync(path.join(scratch, 'downloads-'));
  const context = c.profile ? browser.defaultBrowserContext()
    : await browser.createBrowserContext({ downloadBehavior: { policy: 'allow', downloadPath: downloads } });
  const server = c.server ? await serve() : null;
  let page = null;
  const close = async () => {
    if (c.profile) await page?.close();
    else await context.close();
    if (server) server.close();
  };
  try {
    page = await context.newPage();
    const origin = server ? `http://127.0.0.1:${server.address().port}/` : 'file://' + site + '/';
    watch(page, problems);
    page.on('request', (r) => {
      const url = r.url();
      const own = url.startsWith(origin) || url.startsWith('data:application/octet-stream') || url.startsWith('blob:');
      if (!own) problems.push(`request: ${url.slice(0, 100)}`);
    });
    page.on('response', (r) => { if (r.status() >= 400) problems.push(`${r.status()} for ${r.url()}`); });
    if (c.init) await page.evaluateOnNewDocument(c.init);
    await page.setViewport(c.viewport || { width: 1280, height: 800 });
    await openAtFirstRun(page, origin + 'index.html');
    await settle(page);
    return { page, downloads, close, server };
  } catch (e) {
    await close();
    throw e;
  }
}

// Files dragged over the page and dropped: it says where they go while they
// are over it, and no more once they are dropped.
async function drop(page, files, problems) {
  const list = Object.entries(files).map(([name, bytes]) => [name, bytes.toString('base64')]);
  const shown = await page.evaluate((entries) => {
    const transfer = new DataTransfer();
    for (const [name, base64] of entries)
      transfer.items.add(new File([Uint8Array.from(atob(base64), (ch) => ch.charCodeAt(0))], name));
    const stage = document.getElementById('stage');
    const send = (type) => stage.dispatchEvent(new DragEvent(type, { dataTransfer: transfer, bubbles: true, cancelable: true }));
    const visible = () => !document.getElementById('drop').hidden;
    send('dragenter');
    send('dragover');
    const over = visible();
    send('drop');
    return [over, visible()];
  }, list);
  if (shown.join() !== 'true,false') problems.push(`the drop notice shown ${shown} (over, after the drop)`);
}

// The case's files into the page (picked, or dropped), once the viewer has
// started again on them; gives the folder that sg --headless is to see.
async function loadFiles(page, c, problems) {
  if (c.before) await c.before(page);
  let dir = folder(demo);
  for (const [given, how] of [[c.files, 'picked'], [c.dropped, 'dropped']]) {
    if (!given) continue;
    const files = made(given);
    dir = folder(files);
    if (how === 'picked') {
      const input = await page.$('#picker');
      await input.uploadFile(...Object.keys(files).map((name) => path.join(dir, name)));
    } else {
      await drop(page, files, problems);
    }
    await page.waitForFunction(() => Scrollglass.page.runs() === 2, { timeout: 60000 });
    await settle(page);
  }
  for (const name of c.leftOut || []) fs.rmSync(path.join(dir, name));
  if (c.compared) dir = folder(made(c.compared));
  return dir;
}

// Plays the case's steps, each to rest; gives what the page shows then.
async function play(page, c, problems, server) {
  const from = await page.evaluate(() => Scrollglass.page.frames());
  for (const step of c.steps || []) {
    await step(page, problems, { server, scratch });
    await settle(page);
  }
  const seen = await page.evaluate(() => ({
    script: Scrollglass.page.keyScript(),
    frames: Scrollglass.page.frames(),
    message: document.getElementById('message').innerText.replace(/\n+/g, ''),
    state: document.body.dataset.state,
    title: document.title,
    caption: document.getElementById('caption').innerText.trim(),
    list: [...document.querySelectorAll('#list li')].map((li) => ({
      text: li.innerText.trim(), current: li.classList.contains('current'), refused: li.classList.contains('refused'),
    })),
  }));
  seen.steps = seen.frames - from;
  seen.picture = await canvasPicture(page, problems);
  return seen;
}

// The checks of what a case left, each (run) => problems, where run is
// { c, page, dir, downloads, seen }: the page's picture against sg
// --headless's, its download against sg-render's, and its words and list.
const checks = [
  async function picture({ c, page, dir, seen }) {
    const problems = [];
    if (c.ends === 'failed') {
      if (seen.state !== 'ended') problems.push(`the program did not end (${seen.state})`);
    } else if (c.ends) {
      if (seen.state !== 'ended') problems.push(`the program did not end (${seen.state})`);
      // The prompt and the exit line on rows 0 to 2; the cursor below them.
      const diff = compare(seen.picture, dosScreen(dir, seen.script, c.id), 48);
      if (diff) problems.push(`DOS screen: ${diff}`);
      if (seen.picture.rgb.slice(kWidth * 64).some((p) => p !== 0)) problems.push('the screen below the cursor is not empty');
    } else {
      if (seen.state !== 'running') problems.push(`the program is not running (${seen.state})`);
      const frame = headlessShot(dir, seen.script, c.id, c.command || ['*.*'], c.headless);
      const diff = compare(seen.picture, frame, kHeight);
      if (diff) problems.push(`against sg --headless --keys='${seen.script}': ${diff}`);
      if (c.check) problems.push(...await c.check(page, frame, { dir, scratch, sgRender }));
    }
    return problems;
  },

  async function download({ c, page, dir, downloads, seen }) {
    if (!c.png) return [];
    const problems = [];
    const current = seen.list.find((item) => item.current);
    const host = current ? current.text.replace(/ \(.*\)$/, '') : '';
    const { name, picture } = await downloaded(page, downloads);
    if (name !== host.replace(/(\.[^.]*)?$/, '.png')) problems.push(`downloaded as ${name}, shown ${host}`);
    const out = path.join(scratch, `${c.id}-render.png`);
    execFileSync(sgRender, [`--index=${c.png.index}`, `--count=${c.png.count}`, ...(c.png.asMade ? ['--as-made'] : []),
      path.join(dir, host), '-o', out], { stdio: ['ignore', 'ignore', 'ignore'] });
    const want = decodePng(fs.readFileSync(out));
    if (c.png.width && want.width !== c.png.width) problems.push(`sg-render's PNG is ${want.width} wide, not ${c.png.width}`);
    if (picture.height !== want.height) problems.push(`the PNG is ${picture.height} high, sg-render's ${want.height}`);
    else {
      const diff = compare(picture, want, want.height, want.width);
      if (diff) problems.push(`the PNG against sg-render's: ${diff}`);
    }
    return problems;
  },

  async function keysAndWords({ c, seen }) {
    const problems = [];
    const { script, message, title, caption, list } = seen;
    // The keys reached the machine (the comparison alone would pass without them).
    if (c.keys && !c.keys.test(script)) problems.push(`the machine took the keys "${script}"`);
    if (!c.keys && script) problems.push(`keys "${script}" where none were pressed`);
    if (c.frames && seen.steps > c.frames) problems.push(`${seen.steps} frames to the end, more than ${c.frames}`);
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
    return problems;
  },
];

// The README's picture of the page a case takes: compared with the one in
// docs/, or, with SG_DOCS_PICTURES=DIR (relative to the repository's top),
// put there whole in its place.
async function keptPicture(page, c) {
  const shot = path.join(scratch, c.picture);
  await page.screenshot({ path: shot });
  const keep = process.env.SG_DOCS_PICTURES || process.env.SG_WEB_SCREENSHOTS;
  if (keep) {
    const target = path.join(path.resolve(repo, keep), c.picture);
    fs.copyFileSync(shot, `${target}.new`);
    fs.renameSync(`${target}.new`, target);
    return [];
  }
  const kept = path.join(repo, 'docs', c.picture);
  const how = fs.existsSync(kept) ? departs(decodePng(fs.readFileSync(shot)), decodePng(fs.readFileSync(kept)))
    : 'missing';
  return how ? [`docs/${c.picture} is not the page as it is now (${how}): ` +
    `SG_DOCS_PICTURES=docs ctest --preset web -R web.page.${c.id} takes it again`] : [];
}

// One case: its page opened, its files loaded, its steps played, and every
// check made of what it left; gives its problems.
async function runCase(browser, c, runScratch) {
  scratch = runScratch;
  const problems = [];
  const { page, downloads, close, server } = await openPage(browser, c, problems);
  try {
    const dir = await loadFiles(page, c, problems);
    const seen = await play(page, c, problems, server);
    for (const check of checks) problems.push(...await check({ c, page, dir, downloads, seen }));
    if (c.picture) problems.push(...await keptPicture(page, c));
  } finally {
    await close();
  }
  return problems;
}

main({ cases, words, needed: [sg, sgRender, path.join(site, 'index.html')], prefix: 'sg-page-test-', runCase });
