'use strict';
// A table of the page's cases played in one browser, as page_test.js and
// pack_test.js play theirs: the cases a command line names (--case=ID), and
// each played with its problems printed under its line.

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

module.exports = { chosenCases, playCases };
