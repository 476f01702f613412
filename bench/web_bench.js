#!/usr/bin/env node
// The browser build against the native one, in Debian's headless Chromium:
// RenderFile's time on a corpus file (the module of build/web/bench), and the
// processor time of the whole browser while the page scrolls with Down held
// through a tall picture and while it is at rest (the page of build/web/site).
//   node bench/web_bench.js [--render-only | --cpu-only] [BUILD_WEB_DIR] [FILE] [TALL_FILE]
//   SG_WEB_BENCH_FILL=1 ...   the page with "Fill the space" ticked (a scale of
//                             about 1.45, drawn through a scale-2 canvas)
//   SG_WEB_BENCH_VIEWPORT=390x844 ...   another size than 1280 x 800
// RenderFile is timed in kPages fresh pages of kRuns renderings each: the
// median of each page, and the median of those.
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const here = path.resolve(__dirname, '..');
const { launch } = require(path.join(here, 'web/tests/browser.js'));

const renderOnly = process.argv[2] === '--render-only';
const cpuOnly = process.argv[2] === '--cpu-only';
const args = process.argv.slice(renderOnly || cpuOnly ? 3 : 2);
const build = path.resolve(args[0] || path.join(here, 'build/web'));
// The corpus beside the repository (or a worktree's), or where SG_CORPUS_DIR says.
const corpus = process.env.SG_CORPUS_DIR ||
  ['../shared/corpus', '../../shared/corpus'].map((d) => path.join(here, d)).find(fs.existsSync) || '';
const art = path.resolve(args[1] || path.join(corpus, 'JD-CH01.ANS'));
const tall = path.resolve(args[2] || path.join(corpus, 'zv-tutorial.ans'));
const kRuns = 20;
const kPages = 7;
const kSeconds = 10;

// User and system time of a process and all of its descendants, in ticks.
function ticks(pid) {
  let total = 0;
  const children = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      const parent = Number(fields[1]);
      if (!children.has(parent)) children.set(parent, []);
      children.get(parent).push([Number(entry), Number(fields[11]) + Number(fields[12])]);
    } catch (e) { /* gone meanwhile */ }
  }
  const visit = (p) => {
    for (const [child, t] of children.get(p) || []) { total += t; visit(child); }
  };
  visit(pid);
  try {
    const own = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
    const fields = own.slice(own.lastIndexOf(')') + 2).split(' ');
    total += Number(fields[11]) + Number(fields[12]);
  } catch (e) { /* ended */ }
  return total;
}
const kHz = 100;  // USER_HZ on Linux

async function renderTime(browser) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'sg-web-bench-'));
  const html = path.join(dir, 'bench.html');
  fs.writeFileSync(html, `<!doctype html><script src="file://${build}/bench/scrollglass.js"></script>`);
  const page = await browser.newPage();
  await page.goto('file://' + html);
  const bytes = fs.readFileSync(art).toString('base64');
  const ms = await page.evaluate(async (name, base64, runs) => {
    const sg = await createScrollglass({ sgPageWait: async () => 1 });
    sg.FS.mkdir('/bench');
    sg.FS.writeFile('/bench/' + name, Uint8Array.from(atob(base64), (c) => c.charCodeAt(0)));
    return sg.ccall('sg_web_time_render', 'number', ['string', 'string', 'number'],
      ['/bench', name, runs]);
  }, path.basename(art), bytes, kRuns);
  await page.close();
  fs.rmSync(dir, { recursive: true, force: true });
  return ms;
}

async function processorUse(browser, pid) {
  const page = await browser.newPage();
  const [width, height] = (process.env.SG_WEB_BENCH_VIEWPORT || '1280x800').split('x').map(Number);
  await page.setViewport({ width, height });
  await page.goto('file://' + path.join(build, 'site/index.html'));
  await page.waitForFunction(() => document.body.dataset.rest === 'yes', { timeout: 30000 });
  if (process.env.SG_WEB_BENCH_FILL) await page.click('#fit');
  const input = await page.$('#picker');
  await input.uploadFile(tall);
  await page.waitForFunction(() => Scrollglass.page.runs() === 2 && document.body.dataset.rest === 'yes',
    { timeout: 30000 });
  // At rest: once the gallery's thumbnail of the file is drawn (pages that have one).
  await page.waitForFunction(() => !Scrollglass.page.thumbnails || Scrollglass.page.thumbnails() >= 1, { timeout: 30000 });
  await new Promise((r) => setTimeout(r, 1000));
  await page.focus('#screen');
  const sample = async (seconds) => {
    const t0 = ticks(pid);
    await new Promise((r) => setTimeout(r, seconds * 1000));
    return (100 * (ticks(pid) - t0)) / kHz / seconds;
  };
  const rest = await sample(kSeconds);
  await page.keyboard.down('ArrowDown');
  const scrolling = await sample(kSeconds);
  await page.keyboard.up('ArrowDown');
  await page.close();
  return { rest, scrolling };
}

(async () => {
  const browser = await launch();
  try {
    const medians = [];
    for (let i = 0; i < (cpuOnly ? 0 : kPages); ++i) medians.push(await renderTime(browser));
    const sorted = [...medians].sort((a, b) => a - b);
    if (!cpuOnly) console.log(`RenderFile ${path.basename(art)} in the browser: ` +
      `${sorted[kPages >> 1].toFixed(2)} ms (median of ${kPages} pages' medians of ${kRuns}; ` +
      `pages: ${medians.map((m) => m.toFixed(1)).join(' ')})`);
    if (renderOnly) return;
    const { rest, scrolling } = await processorUse(browser, browser.process().pid);
    console.log(`browser processor time over ${kSeconds} s each, ${path.basename(tall)}: ` +
      `at rest ${rest.toFixed(1)} % of a core, scrolling with Down held ${scrolling.toFixed(1)} %`);
  } finally {
    await browser.close();
  }
})().catch((e) => { console.error(e); process.exit(1); });
