#!/usr/bin/env node
// Hostile art packs through the page, in Debian's headless Chromium: each
// zip (made here by Python's zipfile, patched where the case says) given to
// the page's file input, and what the page keeps and leaves out compared
// with what `sg` of a native build says of the same pack, entry by entry;
// the cases sg only finds when a file is opened (damaged data) are checked
// against the page alone. No case may log a console error. The time from
// the pack given to its list shown is printed, not judged.
//   node web/tests/pack_test.js [WEB_BUILD_DIR] [NATIVE_BUILD_DIR] [--case=ID]...
//       every case, or those named (ctest runs each alone: web.packs.ID)
//   node web/tests/pack_test.js --list     the cases' ids, one a line
'use strict';
const { execFileSync, spawnSync } = require('child_process');
const fs = require('fs');
const path = require('path');
const { builds, watch, openAtFirstRun, main } = require('./cases.js');

const words = process.argv.slice(2);
const { site, sg } = builds(words);

// The packs, by Python: each function writes its zip. Names given as bytes
// are stored without the UTF-8 flag, as DOS's zippers stored them.
const makers = String.raw`
import sys, struct, warnings, zipfile
warnings.simplefilter('ignore')  # names given twice are the point

good = b'\x1b[0;1;33mgood art\r\n' * 20

def write(out, entries, method=zipfile.ZIP_DEFLATED):
    with zipfile.ZipFile(out, 'w', method) as z:
        for name, data in entries:
            if isinstance(name, bytes):  # raw bytes, no UTF-8 flag: a placeholder patched below
                info = zipfile.ZipInfo('P' * len(name), (2000, 1, 1, 0, 0, 0))
            else:
                info = zipfile.ZipInfo(name, (2000, 1, 1, 0, 0, 0))
            info.compress_type = method
            z.writestr(info, data)
    data = open(out, 'rb').read()
    for name, _ in entries:
        if isinstance(name, bytes):
            data = data.replace(b'P' * len(name), name)
    open(out, 'wb').write(data)

# One entry's central directory record given again and again under new
# names, each pointing at the same local header; crc: of the data, or not.
def shared(out, count, data, crc_right):
    write(out, [('X0.ANS', data)])
    z = bytearray(open(out, 'rb').read())
    cd, end = z.find(b'PK\1\2'), z.find(b'PK\5\6')
    record, local = bytes(z[cd:end]), bytes(z[:cd])
    if not crc_right:
        local = local[:14] + bytes(b ^ 0xff for b in local[14:18]) + local[18:]
        record = record[:16] + bytes(b ^ 0xff for b in record[16:20]) + record[20:]
    directory = b''
    for i in range(count):
        name = b'X%d.ANS' % i
        r = bytearray(record[:46]) + name + record[46 + 6:]
        struct.pack_into('<H', r, 28, len(name))
        directory += bytes(r)
    tail = bytearray(z[end:])
    struct.pack_into('<HHII', tail, 8, count, count, len(directory), len(local))
    open(out, 'wb').write(local + directory + bytes(tail))

def names(out):
    write(out, [
        ('A.ANS', good), ('\u00c9t\u00e9 \u2591\u2592.ans', good), (b'caf\x82.ans', good),
        ('sub/B.ANS', good), ('./', b''), ('./C.ANS', good), ('.hidden.ans', good),
        ('../evil.ans', good), ('/etc/passwd', good), ('C:\\DOS\\x.ans', good),
        ('bad\x1b[2Jname.ans', good), ('x' * 300 + '.ans', good),
    ])

def deep(out):
    write(out, [('A.ANS', good), ('d/' * 32 + 'deepest.ans', good), ('d/' * 33 + 'deeper.ans', good),
                ('a/' * 1000 + 'x.ans', good), ('a/' * 16000, b''), ('a' * 200 + '/' + 'b' * 200 + '/' + 'c' * 200 + '/' + 'd' * 200 + '/' + 'e' * 300, good)])

def twice(out):
    write(out, [('A.ANS', good), ('A.ANS', b'again'), ('A.ANS/x.ans', good), ('sub/y.ans', good), ('sub', good)])

def many(out):
    write(out, [('%04d.ANS' % i, b'%d' % i) for i in range(4100)], zipfile.ZIP_STORED)

def sharing(out):
    shared(out, 12, good, True)

def sharing_damaged(out):
    shared(out, 4000, bytes(16 << 20), False)

def inflating(out):
    # Nine entries of 16 MB of zeros whose checks do not match: the eighth
    # inflated reaches the 128 MB bound, the ninth passes it.
    write(out, [('Z%d.ANS' % i, bytes(16 << 20)) for i in range(9)])
    z = bytearray(open(out, 'rb').read())
    at = z.find(b'PK\1\2')
    while at >= 0:
        z[at + 16] ^= 0xff
        at = z.find(b'PK\1\2', at + 4)
    open(out, 'wb').write(z)

globals()[sys.argv[1]](sys.argv[2])
`;

const sharesX0 = (i) => `X${i}.ANS: shares its data with X0.ANS; left out`;
const cases = [
  {
    id: 'names',
    name: 'names: decoded as the zip says, refused as on the host',
    make: 'names',
    held: ['A.ANS', 'C.ANS', 'café.ans', 'Été ░▒.ans', '.hidden.ans'],
    same: true,
  },
  { id: 'deep', name: 'deep and long names, bounded', make: 'deep', held: ['A.ANS'], same: true },
  { id: 'twice', name: 'names given twice and files where folders would be', make: 'twice', held: ['A.ANS'], same: true },
  { id: 'many', name: 'more entries than a pack may have', make: 'many', same: true },
  { id: 'sharing', name: 'entries sharing their data, each named', make: 'sharing', held: ['X0.ANS'], same: true },
  {
    id: 'sharing-damaged',
    name: '4,000 entries on one 16 MB deflate stream with a wrong CRC',
    make: 'sharing_damaged',
    refused: ['X0.ANS: damaged (its check does not match); left out', ...[1, 2, 3, 4, 5, 6, 7, 8, 9].map(sharesX0),
      'and 3990 more entries left out'],
  },
  {
    id: 'inflating',
    name: 'what the page inflates is bounded as the host bounds it',
    make: 'inflating',
    refused: [0, 1, 2, 3, 4, 5, 6, 7].map((i) => `Z${i}.ANS: damaged (its check does not match); left out`).concat(
      ['Z8.ANS: the archive unpacks to more than 128 MB; it and the entries after it are left out']),
  },
];

// What sg says the pack leaves out, as the page's list has it: "ENTRY: WHY",
// and the count of the others without a name.
function hostRefused(dir, file) {
  const run = spawnSync(sg, ['--headless', '--keys=esc', file], { cwd: dir, encoding: 'utf8', timeout: 60000 });
  const prefix = `sg: ${file}: `;
  return run.stderr.split('\n').filter((line) => line.startsWith(prefix)).map((line) => line.slice(prefix.length));
}

async function runCase(browser, c, scratch) {
  const problems = [];
  const dir = path.join(scratch, c.id);
  fs.mkdirSync(dir);
  const file = `${c.make.toUpperCase()}.ZIP`;
  execFileSync('python3', ['-c', makers, c.make, path.join(dir, file)]);
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  watch(page, problems);
  try {
    await openAtFirstRun(page, 'file://' + site + '/index.html');
    const input = await page.$('#picker');
    const started = Date.now();
    await input.uploadFile(path.join(dir, file));
    await page.waitForFunction(() => Scrollglass.page.loads() === 1, { timeout: 120000 });
    const listed = Date.now() - started;
    const { held, refused } = await page.evaluate(() => ({
      held: [...document.querySelectorAll('#list li[data-host]')].map((li) => li.dataset.host),
      refused: [...document.querySelectorAll('#list li.refused')].map((li) => li.textContent),
    }));
    // What the pack leaves out, by the pack's name (not the page's own
    // refusals, such as files past the viewer's 255).
    const ours = refused.filter((line) => line.startsWith(`${file}/`) || line.startsWith(`${file}: `))
      .map((line) => line.slice(file.length + (line.startsWith(`${file}/`) ? 1 : 2)));
    const want = c.same ? hostRefused(dir, file) : c.refused;
    const sorted = (list) => [...list].sort();
    if (JSON.stringify(sorted(ours)) !== JSON.stringify(sorted(want)))
      problems.push(`left out: the page says\n       ${ours.join('\n       ')}\n     and ${c.same ? 'sg' : 'the case'} says\n       ${want.join('\n       ')}`);
    if (c.held && JSON.stringify(sorted(held)) !== JSON.stringify(sorted(c.held)))
      problems.push(`held ${JSON.stringify(held)}, not ${JSON.stringify(c.held)}`);
    console.log(`     ${file}: ${fs.statSync(path.join(dir, file)).size} bytes, listed ${listed} ms after it was given`);
  } finally {
    await context.close();
  }
  return problems;
}

main({ cases, words, needed: [sg, path.join(site, 'index.html')], prefix: 'sg-pack-test-', runCase });
