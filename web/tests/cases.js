'use strict';
// A table of the page's cases played in one browser, as page_test.js and
// pack_test.js play theirs: the builds their command line names, the cases
// it names (--case=ID), each played with its problems printed under its
// line, and the page opened as every case opens it.
const fs = require('fs');
const os = require('os');
const path = require('path');

const repo = path.resolve(__dirname, '..', '..');

// The builds the words name ([WEB_BUILD_DIR] [NATIVE_BUILD_DIR], build/web
// and build/plain by default): the page's site and the native tools.
function builds(words) {
  const [webArg, nativeArg] = words.filter((w) => !w.startsWith('--'));
  const webBuild = path.resolve(webArg || path.join(repo, 'build', 'web'));
  const nativeBuild = path.resolve(nativeArg || path.join(repo, 'build', 'plain'));
  return {
    site: path.join(webBuild, 'site'),
    sg: path.join(nativeBuild, 'host', 'sg'),
    sgRender: path.join(nativeBuild, 'host', 'sg-render'),
  };
}

// What the page logs as an error or a warning, and what it throws, as problems.
function watch(page, problems) {
  page.on('console', (m) => { if (m.type() === 'error' || m.type() === 'warn') problems.push(`console: ${m.text()}`); });
  page.on('pageerror', (e) => problems.push(`page error: ${e.message}`));
}

// The page at url, once its first run has started.
async function openAtFirstRun(page, url) {
  await page.goto(url);
  await page.waitForFunction(() => window.Scrollglass?.page?.runs() === 1);
}

// The cases named by the words' --case=ID (every case when none is); each
// case's id of a-z, 0-9 and -, and no two alike. Throws with why not.
function chosenCases(cases, words) {
  const named = words.filter((w) => w.startsWith('--case=')).map((w) => w.slice('--case='.length));
  const ids = new Set();
  for (const c of cases) {
    if (!/^[a-z0-9][a-z0-9-]*$/.test(c.id || '')) throw new Error(`case "${c.name}" has no id of a-z, 0-9 and -`);
    if (ids.has(c.id)) throw new Error(`two cases are called ${c.id}`);
    ids.add(c.id);
  }
  const unknown = named.filter((id) => !ids.has(id));
  if (unknown.length) throw new Error(`no case ${unknown.join(', ')} (--list names them)`);
  return named.length ? cases.filter((c) => named.includes(c.id)) : cases;
}

// Plays the cases one after another in Debian's headless Chromium, each by
// runCase(browser, c), which resolves with its problems; resolves with how
// many cases had any.
async function playCases(cases, runCase) {
  const { launch } = require('./browser.js');  // puppeteer, from npm ci in web/; --list needs none
  const browser = await launch();
  let failed = 0;
  try {
    for (const c of cases) {
      const started = Date.now();
      let problems;
      try {
        problems = await runCase(browser, c);
      } catch (e) {
        problems = [String(e.stack || e)];
      }
      failed += problems.length ? 1 : 0;
      console.log(`${problems.length ? 'FAIL' : 'ok  '} ${c.id}: ${c.name} (${Date.now() - started} ms)`);
      for (const p of problems) console.log(`     ${p}`);
    }
  } finally {
    await browser.close();
  }
  console.log(failed ? `${failed} of ${cases.length} cases failed` : `all ${cases.length} cases passed`);
  return failed;
}

// A test's main: with --list, the ids of the cases the words name; else
// each played by runCase(browser, c, scratch), scratch a folder of the run's
// own (named after prefix) that goes with it, once every file in needed is
// there. Exits 0 when every case passed, 1 when one failed, 2 when they
// could not be played.
function main({ cases, words, needed, prefix, runCase }) {
  let scratch = '';
  (async () => {
    const run = chosenCases(cases, words);
    if (words.includes('--list')) {
      for (const c of run) console.log(c.id);
      return 0;
    }
    for (const file of needed)
      if (!fs.existsSync(file)) throw new Error(`${file} is missing: build the web and plain presets first`);
    scratch = fs.mkdtempSync(path.join(os.tmpdir(), prefix));
    return await playCases(run, (browser, c) => runCase(browser, c, scratch)) ? 1 : 0;
  })().catch((e) => {
    console.error(e.message || e);
    return 2;
  }).then((code) => {
    if (scratch) fs.rmSync(scratch, { recursive: true, force: true });
    process.exit(code);
  });
}

module.exports = { builds, watch, openAtFirstRun, chosenCases, playCases, main };
