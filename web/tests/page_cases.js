'use strict';
// The page's cases, one a row: what a case loads and does, and what it
// expects besides the picture (which every case compares with sg
// --headless's, or with the DOS screen where the program ends). A row:
//   id         its name for page_test.js --case=ID and for ctest (web.page.ID)
//   name       what it shows, in words
//   viewport   the browser's size and kind (default 1280 x 800)
//   server     served from 127.0.0.1 (default file://); profile: in the
//              browser's own profile, not a context of its own
//   init       run in the page before its own scripts, at every load
//   before     async (page), once the page is at rest at first
//   files      { name: bytes } through the file input; dropped: on the page;
//              bytes are a Buffer, a size (a sparse file), or a function
//              that makes them when the case runs
//   leftOut    names of those files that sg --headless does not get
//   compared   the files sg --headless gets instead (default: those given)
//   steps      async (page, problems, { server, scratch }) each, each followed
//              by a wait for rest (server: the case's own, when it has one;
//              scratch: the run's folder, removed after it)
//   keys       the key script the page gives (a RegExp); none without it
//   frames     at most this many frames from the first step to the end
//   ends       the program ends: true, on the DOS screen (compared); 'failed',
//              its start refused (the screen not compared)
//   command    sg --headless's DOS command line (default *.*); headless: its options
//   check      async (page, frame, { dir, scratch, sgRender }) giving more
//              problems (page_steps.js placed); dir holds the files sg gets
//   png        the download, against sg-render with these options
//   message, shown, list, listed   what the page says: its message, title
//              and caption, its list's texts, and its counts of files
//              listed and refused
//   picture    the README's picture of the page in docs/ under that name,
//              compared, or taken again with SG_DOCS_PICTURES=docs
const { execFileSync } = require('child_process');
const fs = require('fs');
const path = require('path');
const {
  settle, tap, hold, holdThenBlur, touch, wheel, drag, quickTaps, click, fullscreen, choose, startAgain, startOn,
  placed, shaped, accessible, paced,
} = require('./page_steps.js');

const { decodePng } = require('./png.js');
const { compare } = require('./pictures.js');

const repo = path.resolve(__dirname, '..', '..');

const demo = { 'sgdemo.ans': fs.readFileSync(path.join(repo, 'demo', 'sgdemo.ans')) };
const picture = (colour, text) => Buffer.from(`\x1b[1;3${colour}m${text}\r\n`.repeat(40), 'latin1');
const manyFiles = () => {
  const files = {};
  for (let i = 1; i <= 300; ++i) files[`P${String(i).padStart(3, '0')}.ANS`] = picture(i % 8, `picture ${i}`);
  return files;
};
const twentyMegabytes = () => ({
  'BIG.ANS': () => {
    const line = Buffer.from('\x1b[0;1;34m\xdb\xdb\xb2\xb2\xb1\xb1\xb0\xb0 twenty megabytes of art\r\n', 'latin1');
    return Buffer.concat(Array(Math.ceil((20 << 20) / line.length)).fill(line));
  },
});

// A zip made by Python's zipfile, when the case runs: { name: bytes }
// entries, deflated; an entry given as { bytes, encrypted } is marked
// encrypted, { bytes, damaged } has a byte of its data changed, { bytes,
// stored } is not compressed.
const zipOf = (entries) => () => {
  const list = Object.entries(entries).map(([name, e]) => {
    const { bytes, ...how } = Buffer.isBuffer(e) ? { bytes: e } : e;
    return { name, data: bytes.toString('base64'), ...how };
  });
  const script = `
import base64, io, json, sys, zipfile
out, entries = io.BytesIO(), json.loads(sys.stdin.read())
with zipfile.ZipFile(out, 'w') as z:
    for e in entries:
        info = zipfile.ZipInfo(e['name'], (2000, 1, 1, 0, 0, 0))
        info.compress_type = zipfile.ZIP_STORED if e.get('stored') else zipfile.ZIP_DEFLATED
        z.writestr(info, base64.b64decode(e['data']))
        e['local'] = info.header_offset
data = bytearray(out.getvalue())
for e in entries:
    name = e['name'].encode()
    if e.get('damaged'): data[e['local'] + 30 + len(name) + 4] ^= 0x55
    if e.get('encrypted'):  # bit 0 of the flags, in the local header and the central directory
        data[e['local'] + 6] |= 1
        at = data.find(b'PK\\1\\2')
        while data[at + 46:at + 46 + len(name)] != name: at = data.find(b'PK\\1\\2', at + 4)
        data[at + 8] |= 1
sys.stdout.buffer.write(data)
`;
  return execFileSync('python3', ['-c', script], { input: JSON.stringify(list), maxBuffer: 1 << 28 });
};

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
// Latin-1 text whose record names an Amiga font: its bytes from 80h on are
// another letter in code page 437 (\xbb and \xaf box pieces there).
const amigaArt = () => {
  const art = sauced(Buffer.from('\x1b[1;36m\xbb\xaf Caf\xe9 \xabAmiga\xbb \xb7\xb7\xb7\r\n'.repeat(30), 'latin1'),
    { title: 'Topaz', author: '', group: '', date: '', comments: [] });
  art.write('Amiga Topaz 2+', art.length - 22, 'latin1');  // TInfoS: the font's name
  return art;
};
const fontPack = () => ({
  'FONTS.ZIP': zipOf({ 'AMIGA.ANS': amigaArt(), 'VGA.ANS': picture(3, '\xbb\xaf the ROM\'s letters') }),
});
const withSauce = {
  'PLAIN.ANS': picture(2, 'no record'),
  'SAUCED.ANS': sauced(picture(5, 'with a record'), {
    title: 'Glass', author: 'Quill', group: 'Ink Group', date: '19960512', comments: ['Made for the page test'],
  }),
};

// Eight files, F1.ANS to F8.ANS, each its own colour.
const eight = () => Object.fromEntries([1, 2, 3, 4, 5, 6, 7, 8].map((n) => [`F${n}.ANS`, picture(n % 7 + 1, `file ${n}`)]));

// A pack of five: plain, iCE colours, 8-dot letters, the legacy aspect, and the demo.
const galleryPack = () => ({
  'FIVE.ZIP': zipOf({
    'A.ANS': picture(2, 'the first of five'), 'B.ANS': iceArt()['ICE.ANS'], 'C.ANS': flagged(0x02, 'eight dots'),
    'D.ANS': flagged(0x08, 'the legacy aspect'), 'E.ANS': demo['sgdemo.ans'],
  }),
});

// A check: the gallery's thumbnails, pixel for pixel, as sg-render
// --as-made --thumbnail=160 draws each file of the pack.
const sameThumbnails = (pack, names) => async (page, frame, { dir, scratch, sgRender }) => {
  const problems = [];
  const got = await page.evaluate(() => [...document.querySelectorAll('#gallery li')].map((li) =>
    [li.dataset.host, li.querySelector('canvas').toDataURL('image/png')]));
  if (got.map(([host]) => host).join() !== names.join()) problems.push(`the gallery holds ${got.map(([h]) => h).join(', ')}`);
  for (const [host, url] of got) {
    const out = path.join(scratch, `thumb-${host}.png`);
    execFileSync(sgRender, ['--as-made', '--thumbnail=160', path.join(dir, pack, host), '-o', out], { stdio: 'ignore' });
    const want = decodePng(fs.readFileSync(out.replace(/\.png$/, '.thumb.png')));
    const shown = decodePng(Buffer.from(url.split(',')[1], 'base64'));
    if (shown.width !== want.width || shown.height !== want.height) {
      problems.push(`${host}: ${shown.width} x ${shown.height}, sg-render's ${want.width} x ${want.height}`);
      continue;
    }
    const diff = compare(shown, want, want.height, want.width);
    if (diff) problems.push(`${host}'s thumbnail against sg-render's: ${diff}`);
  }
  return problems;
};

const touchScreen = (width, height) => ({ width, height, hasTouch: true, isMobile: true });

// Screens as people have them, each a case: the picture's scale (in the
// screen's own pixels where a whole one fits) or what it fills, with a way
// to open files in sight. [id, width, height, screen pixels a CSS pixel,
// touch, what the picture gets]
const screens = [
  ['phone-upright', 390, 844, 1, true, { fills: 'width' }],
  ['phone-upright-2x', 390, 844, 2, true, { device: 1 }],  // the frame 1:1, 92 % of the width
  ['phone-on-its-side-640', 640, 360, 2, true, { fills: 'width' }],
  ['phone-on-its-side', 844, 390, 1, true, { fills: 'height' }],
  ['phone-on-its-side-915', 915, 412, 2.625, true, { fills: 'height' }],
  ['tablet-on-its-side', 1024, 768, 2, true, { device: 2 }],
  ['tablet-upright', 768, 1024, 2, true, { device: 2 }],
  ['screen-800x600', 800, 600, 1, false, { device: 1 }],  // the controls below it
  ['screen-1280x800', 1280, 800, 1, false, { device: 1 }],
  ['screen-1536x864-125', 1536, 864, 1.25, false, { device: 2 }],  // 125 % display scaling
  ['screen-1280x720-150', 1280, 720, 1.5, false, { device: 2 }],
  ['screen-1920x1080', 1920, 1080, 1, false, { device: 2 }],
];
const pictures = { 'phone-upright': 'web-phone.png', 'screen-1280x800': 'web.png' };

const cases = [
  ...screens.map(([id, width, height, ratio, isTouch, want]) => ({
    id, name: `${width} x ${height}${ratio !== 1 ? ` at ${ratio} screen pixels a pixel` : ''}${isTouch ? ', touch' : ''}`,
    viewport: { width, height, deviceScaleFactor: ratio, ...(isTouch ? { hasTouch: true, isMobile: true } : {}) },
    check: placed({ ...want, touch: isTouch }),
    picture: pictures[id],
  })),
  // axe-core on a desktop and on a phone, with files in the list.
  ...[['accessible', { width: 1280, height: 800 }], ['accessible-phone', touchScreen(390, 844)]].map(([id, viewport]) => ({
    id, name: `no violation axe-core finds (${viewport.width} x ${viewport.height}${viewport.hasTouch ? ', touch' : ''})`,
    viewport,
    files: {
      'A picture with a long name.ans': picture(3, 'long name'), 'B.ANS': picture(4, 'short'),
      'an_even_longer_name_without_a_single_space_in_it.ans': picture(5, 'longer name'),
    },
    check: accessible,
  })),
  {
    id: 'phone-fullscreen', name: '844 x 390 fullscreen: the keys with the picture',
    viewport: touchScreen(844, 390),
    steps: [fullscreen],
    check: placed({ fills: 'height', touch: true }),
  },
  {
    id: 'fullscreen-1366x768', name: '1366 x 768 fullscreen',
    viewport: { width: 1366, height: 768 },
    steps: [fullscreen],
    check: placed({ device: 1 }),
  },
  {
    id: 'fullscreen-filled', name: '1366 x 768 fullscreen, filled',
    viewport: { width: 1366, height: 768 },
    steps: [click('#fit'), fullscreen],
    check: placed({ fills: 'width' }),
    picture: 'web-fullscreen.png',
  },
  {
    id: 'filled-kept', name: '1280 x 800 filled, kept for the next visit',
    steps: [click('#fit'), async (page) => { await page.reload(); await page.waitForFunction(() => Scrollglass.page?.runs() === 1); }],
    check: placed({ fills: 'width' }),
  },
  { id: 'aspect-ticked', name: '4:3 ticked, then Down held: the keys go to the picture', steps: [click('#aspect'), hold('ArrowDown', 20)], keys: /^\d+ \+down \d+ -down $/ },
  // The PC's pace on displays of other rates, against sg --headless at the same frames.
  ...[60, 75, 120, 144].map((hz) => ({
    id: `pace-${hz}hz`, name: `Down held 5 s on a ${hz} Hz display: 70.086 frames a second`,
    steps: [paced(hz, 5)],
    keys: /^\d+ \+down \d+ -down $/,
  })),
  { id: 'down-held', name: 'Down held for 40 frames, then at rest', steps: [hold('ArrowDown', 40)], keys: /\+down \d+ -down/ },
  {
    id: 'keypad-held', name: 'keypad Down and Page Down held',
    steps: [hold('Numpad2', 20), hold('PageDown', 30)],
    keys: /\+kpdown \d+ -kpdown.*\+pgdn \d+ -pgdn/,
  },
  { id: 'focus-lost', name: 'focus lost with Down held', steps: [holdThenBlur('ArrowDown', 20)], keys: /^\d+ \+down \d+ -down $/ },
  {
    id: 'touch-keys', name: 'on-screen keys: Down held, then Dimmer',
    steps: [touch('Down', 30), touch('Dimmer', 2)],
    keys: /\+down \d+ -down.*\+kpminus/,
  },
  {
    id: 'touch-keys-keyboard', name: 'on-screen keys from the keyboard: Enter and Space tap them, the arrows reach the PC from them',
    viewport: touchScreen(390, 844),
    steps: [
      async (page) => page.focus('#touch button[data-key=kpminus]'), tap('Enter'), tap('Space'),
      async (page) => page.focus('#touch button[data-key=down]'), hold('ArrowDown', 20),
      // Assistive technology presses a button as click() does.
      async (page) => page.evaluate(() => document.querySelector('#touch button[data-key=kpplus]').click()),
    ],
    keys: /^\d+ \+kpminus \d+ -kpminus .*\+kpminus \d+ -kpminus .*\+down \d+ -down .*\+kpplus \d+ -kpplus $/,
  },
  {
    id: 'focus-ring', name: 'the picture shows a focus ring when the keyboard brings it the focus',
    steps: [async (page, problems) => {
      await page.focus('#pattern');
      await page.keyboard.down('Shift');
      for (let i = 0; i < 12 && !(await page.evaluate(() => document.activeElement.id === 'screen')); ++i) await page.keyboard.press('Tab');
      await page.keyboard.up('Shift');
      const ring = await page.evaluate(() => {
        const style = getComputedStyle(document.getElementById('screen'));
        return [document.activeElement.id, style.outlineStyle, parseFloat(style.outlineWidth)];
      });
      if (ring[0] !== 'screen' || ring[1] === 'none' || !(ring[2] >= 2)) problems.push(`focus on ${ring[0]}, outline ${ring[1]} ${ring[2]}`);
    }],
  },
  {
    id: 'wheel-margin', name: 'the wheel over the black beside the picture scrolls',
    steps: [async (page) => {
      const box = await (await page.$('#view')).boundingBox();
      await page.mouse.move(box.x + 10, box.y + box.height / 2);
      for (let i = 0; i < 3; ++i) await page.mouse.wheel({ deltaY: 100 });
    }],
    keys: /^\d+ \+down \d+ -down $/,
  },
  {
    id: 'keypad-minus', name: 'keypad minus dims the picture',
    steps: [tap('NumpadSubtract'), tap('NumpadSubtract')],
    keys: /\+kpminus.*\+kpminus/,
  },
  {
    id: 'main-keyboard-minus-equals', name: "the main keyboard's minus and equals as the keypad's",
    steps: [tap('Minus'), tap('Minus'), tap('Equal')],
    keys: /^\d+ \+kpminus .*\+kpminus .*\+kpplus \d+ -kpplus $/,
  },
  { id: 'wheel', name: 'three wheel notches scroll down', steps: [wheel(3)], keys: /^\d+ \+down \d+ -down $/ },
  { id: 'drag', name: 'a drag up the picture scrolls down', steps: [drag(200)], keys: /^\d+ \+down .*-down $/ },
  {
    id: 'quick-taps', name: '2,000 quick taps of Down, then Esc: all in a few frames',
    steps: [quickTaps('ArrowDown', 2000), quickTaps('Escape', 1)],
    ends: true,
    keys: /\+down .*\+esc/,
    frames: 60,
    message: /Scrollglass V\d/,
  },
  {
    id: 'file-input', name: 'two files through the file input, Right, Left',
    files: { 'ONE.ANS': picture(2, 'the first file'), 'TWO.ANS': picture(5, 'the second file') },
    steps: [tap('ArrowRight'), tap('ArrowLeft')],
    keys: /\+right.*\+left/,
  },
  {
    id: 'esc', name: 'Esc shows the DOS screen with the exit line',
    steps: [tap('Escape')],
    ends: true,
    keys: /\+esc/,
    message: /^Scrollglass V\d/,
  },
  {
    id: 'esc-fullscreen-start-again', name: 'Esc in fullscreen leaves fullscreen, and Start again',
    steps: [fullscreen, tap('Escape'), async (page) => {
      await page.waitForFunction(() => document.fullscreenElement === null);
    }, startAgain, hold('PageDown', 10)],
    keys: /^\d+ \+pgdn \d+ -pgdn $/,
  },
  {
    id: 'pattern-attribute', name: 'a pattern and an attribute typed in the form',
    files: { 'ONE.ANS': picture(2, 'the first file'), 'TWO.ANS': picture(5, 'the second file\x1b[0m') },
    steps: [startOn('T*.ANS', '$1F'), hold('ArrowDown', 5)],
    keys: /^\d+ \+down \d+ -down $/,
    command: ['T*.ANS', '$1F'],
  },
  {
    id: 'pattern-no-match', name: 'a pattern no file matches: why, as text',
    steps: [startOn('NONE*.ANS', '')],
    ends: 'failed',
    message: /exit code 1: .*not found/i,
  },
  {
    id: 'dropped', name: 'files dropped on the page',
    dropped: { 'DROP1.ANS': picture(6, 'dropped first'), 'DROP2.ANS': picture(4, 'dropped second') },
    steps: [tap('Enter')],
    keys: /\+enter/,
  },
  { id: 'empty-file', name: 'an empty file', files: { 'EMPTY.ANS': Buffer.alloc(0) }, message: /Empty: EMPTY\.ANS/ },
  {
    id: 'pack', name: 'an art pack: its files and the list under its name, stepped through as sg shows the pack',
    files: {
      'PACK.ZIP': zipOf({
        'ONE.ANS': picture(1, 'first of the pack'), 'Second Of The Pack.ans': picture(2, 'second'),
        // Not the demo, which the README's picture of the case would show
        // as if the page still showed its own.
        'THREE.ANS': { bytes: picture(3, 'third of the pack, stored as it is'), stored: true },
      }),
    },
    steps: [tap('ArrowRight'), tap('ArrowRight')],
    keys: /\+right.*\+right/,
    command: ['PACK.ZIP'],
    list: ['PACK.ZIP: 3 files', 'ONE.ANS', 'Second Of The Pack.ans (SECOND~1.ANS)', 'THREE.ANS'],
    picture: 'web-pack.png',
  },
  {
    // The machine's memory grows while the page hands it an entry's name:
    // views of it taken before are left empty.
    id: 'pack-heap-grown', name: 'an art pack read while the machine\'s memory grows',
    init: () => {
      let made;
      Object.defineProperty(window, 'createScrollglass', {
        configurable: true,
        get: () => made,
        set: (create) => {
          made = (...args) => create(...args).then((sg) => {
            const room = sg._sg_web_pack_room;
            sg._sg_web_pack_room = (bytes) => { sg._malloc(80 << 20); return room(bytes); };
            return sg;
          });
        },
      });
    },
    files: { 'GROWN.ZIP': zipOf({ 'ONE.ANS': picture(1, 'first'), 'TWO.ANS': picture(2, 'second') }) },
    command: ['GROWN.ZIP'],
    list: ['GROWN.ZIP: 2 files', 'ONE.ANS', 'TWO.ANS'],
  },
  {
    id: 'pack-left-out', name: 'a pack with entries left out, each named, and a folder',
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
    id: 'as-made-ice', name: '"as made" ticked at first: iCE colours followed, and said in the caption',
    files: iceArt(),
    headless: ['--as-made'],
    shown: { title: 'Ice - ICE.ANS (iCE) - Scrollglass', caption: /^Ice - ICE\.ANS \(iCE\)$/ },
  },
  {
    id: 'as-made-unticked-kept', name: '"as made" unticked: the viewer starts again without, says so, and the box is kept for the next visit',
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
    id: 'as-made-aspect', name: '"as made": a file that asks for 4:3 shown 4:3, the next square, and 4:3 again stepping back',
    files: { 'A.ANS': flagged(0x08, 'legacy aspect'), 'B.ANS': picture(2, 'square') },
    headless: ['--as-made'],
    steps: [shaped(4 / 3), tap('ArrowRight'), shaped(720 / 400), tap('ArrowLeft'), shaped(4 / 3)],
    keys: /\+right.*\+left/,
  },
  {
    id: 'as-made-aspect-8-dots', name: '"as made": a file of 8-dot letters that asks for 4:3 shown 640 x 480 in its width',
    files: { 'EIGHT.ANS': flagged(0x0a, 'eight dots at 4:3') },
    headless: ['--as-made'],
    steps: [shaped(4 / 3, 640)],
  },
  {
    id: 'as-made-amiga-font', name: '"as made": a pack\'s file in an Amiga font shown in its letters, 8 dots wide',
    files: fontPack(),
    command: ['FONTS.ZIP'],
    headless: ['--as-made'],
    shown: { title: 'Topaz - AMIGA.ANS (Amiga font (a Topaz look-alike)) - Scrollglass' },
    // The fonts' licences, where the page's letters come from.
    check: async (page) => {
      const about = await page.evaluate(() => document.getElementById('about').innerText.replace(/\s+/g, ' '));
      return ['CC BY-SA 4.0', 'SIL Open Font License 1.1'].filter((l) => !about.includes(l))
        .map((l) => `the page does not name ${l}`);
    },
  },
  {
    id: 'as-made-rom-font-again', name: '"as made": the pack\'s next file, which names no font, in the ROM\'s letters again',
    files: fontPack(),
    command: ['FONTS.ZIP'],
    headless: ['--as-made'],
    steps: [tap('ArrowRight')],
    keys: /\+right/,
    shown: { title: 'VGA.ANS - Scrollglass' },
  },
  {
    id: 'as-made-unticked-aspect', name: '"as made" unticked: a file that asks for 4:3 shown square',
    files: { 'A.ANS': flagged(0x08, 'legacy aspect') },
    steps: [shaped(4 / 3), click('#as-made'), (page) => page.waitForFunction(() => Scrollglass.page.runs() === 3), shaped(720 / 400)],
  },
  {
    id: 'title-caption', name: 'title and caption with and without SAUCE, then the list',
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
    id: 'long-name', name: 'a long name: listed with its alias, the caption names it',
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
    id: 'hidden-name', name: '.hidden.ans alone: stored without its dot, and shown',
    files: { '.hidden.ans': picture(3, 'a hidden name') },
    compared: { '_hidden.ans': picture(3, 'a hidden name') },
    message: /stored as: \.hidden\.ans as _hidden\.ans\./,
    shown: { title: '_hidden.ans - Scrollglass' },
    list: ['_hidden.ans'],
  },
  { id: 'large-file', name: 'a file of 20 MB', files: twentyMegabytes(), steps: [hold('PageDown', 60)], keys: /\+pgdn/ },
  {
    id: 'many-files', name: '300 files at once: the first 255 by name',
    files: manyFiles(),
    steps: [tap('ArrowLeft')],
    keys: /\+left/,
    message: /^Left out, past the first 255 files, all the viewer takes: P256\.ANS, P257\.ANS, P258\.ANS and 42 more\.$/,
    listed: [255, 45],
  },
  {
    id: 'over-bounds', name: 'a file larger than 64 MB, and files past the bound in all',
    before: (page) => page.evaluate(() => { Scrollglass.files.limits.total = 4000; }),
    files: { 'A.ANS': picture(1, 'a'.repeat(30)), 'B.ANS': picture(2, 'b'.repeat(30)), 'C.ANS': picture(3, 'c'.repeat(30)), 'HUGE.ANS': 65 << 20 },
    leftOut: ['C.ANS', 'HUGE.ANS'],
    message: /Left out, past the 0\.0 MB the page holds in all: C\.ANS\.Left out, larger than 64\.0 MB: HUGE\.ANS \(65\.0 MB\)\./,
    listed: [2, 2],
  },
  {
    id: 'png', name: 'Download as PNG: the file shown, as sg-render draws it',
    files: withSauce,
    steps: [tap('ArrowRight')],
    keys: /\+right/,
    png: { index: 2, count: 2 },  // the status row as the viewer gives it
  },
  // "as made" ticked: bright backgrounds, 8-dot letters and 640 wide, as
  // sg-render --as-made draws it; unticked, the DOS picture.
  {
    id: 'png-as-made', name: 'Download as PNG of an iCE, 8-dot file "as made"',
    files: iceArt(0x03),
    headless: ['--as-made'],
    png: { index: 1, count: 1, asMade: true, width: 640 },
  },
  {
    id: 'png-not-as-made', name: 'Download as PNG of an iCE, 8-dot file not "as made"',
    files: iceArt(0x03),
    steps: [click('#as-made'), (page) => page.waitForFunction(() => Scrollglass.page.runs() === 3)],
    png: { index: 1, count: 1, asMade: false, width: 720 },
  },
  {
    id: 'png-amiga-font', name: 'Download as PNG of a file in an Amiga font "as made"',
    files: { 'AMIGA.ANS': amigaArt() },
    headless: ['--as-made'],
    png: { index: 1, count: 1, asMade: true, width: 640 },
  },
  { id: 'server', name: 'from a static server on 127.0.0.1: Down held', server: true, steps: [hold('ArrowDown', 20)], keys: /\+down/ },
  // Quick hands: the list's file clicked last is where the viewer ends,
  // however fast the clicks ([first, then, ms apart]); keys pressed while the
  // pictures change end where sg --headless ends with the same keys.
  ...[[8, 1, 50], [5, 2, 700], [2, 8, 120], [6, 3, 300]].map(([first, then, ms]) => ({
    id: `list-clicks-${first}-${then}-${ms}ms`, name: `file ${first} then ${then} clicked ${ms} ms apart: on ${then}`,
    files: eight(),
    steps: [async (page) => {
      const click = (n) => page.evaluate((i) => document.querySelector(`#list li:nth-child(${i}) button`).click(), n);
      await click(first);
      await new Promise((resolve) => setTimeout(resolve, ms));
      await click(then);
    }],
    keys: /(right|left)/,
    shown: { title: `F${then}.ANS - Scrollglass` },
  })),
  {
    // The list's walk to the third file done, Left taken by hand, and a file
    // chosen while that picture changes: the walk before counts for nothing.
    id: 'list-clicks-after-left', name: 'file 3 clicked, then Left, then file 6 clicked 100 ms after: on 6',
    files: eight(),
    steps: [choose('F3.ANS'), async (page) => {
      await page.keyboard.press('ArrowLeft');
      await new Promise((resolve) => setTimeout(resolve, 100));
      await page.evaluate(() => document.querySelector('#list li[data-host="F6.ANS"] button').click());
    }],
    keys: /\+right.*\+left.*\+right/,
    shown: { title: 'F6.ANS - Scrollglass' },
  },
  {
    id: 'esc-in-a-change', name: 'Esc pressed 100 ms after Right, while the picture changes: the viewer ends',
    files: eight(),
    steps: [async (page) => {
      await page.keyboard.press('ArrowRight');
      await new Promise((resolve) => setTimeout(resolve, 100));
      await page.keyboard.press('Escape');
    }],
    ends: true,
    keys: /\+right.*\+esc $/,
    message: /^Scrollglass V\d/,
  },
  {
    id: 'touch-esc-in-a-change', name: 'the on-screen Esc touched while the picture changes: the viewer ends',
    viewport: touchScreen(390, 844),
    files: eight(),
    steps: [async (page) => {
      await page.keyboard.press('ArrowRight');
      await new Promise((resolve) => setTimeout(resolve, 30));
      await page.evaluate(() => {
        const esc = document.querySelector('#touch button[data-key=esc]');
        for (const type of ['pointerdown', 'pointerup']) esc.dispatchEvent(new PointerEvent(type, { pointerId: 3, pointerType: 'touch', bubbles: true }));
      });
    }],
    ends: true,
    keys: /\+right.*\+esc $/,
    message: /^Scrollglass V\d/,
  },
  {
    id: 'rights-then-lefts', name: '20 Rights then 10 Lefts 40 ms apart: where sg --headless ends with the same keys',
    files: eight(),
    steps: [async (page) => {
      for (const [code, count] of [['ArrowRight', 20], ['ArrowLeft', 10]])
        for (let i = 0; i < count; ++i) {
          await page.keyboard.press(code);
          await new Promise((resolve) => setTimeout(resolve, 40));
        }
    }],
    keys: /\+right.*\+left/,
  },
  {
    id: 'as-made-place-kept', name: '"as made" unticked on the second file scrolled down: the same file, at the same place',
    files: { 'A.ANS': picture(2, 'first'), 'B.ANS': picture(5, 'second and scrolled') },
    steps: [tap('ArrowRight'), hold('ArrowDown', 40), async (page, problems) => {
      const before = await page.evaluate(() => Scrollglass.page.keyScript());
      await page.click('#as-made');
      await page.waitForFunction(() => Scrollglass.page.runs() === 3);
      await settle(page);
      const after = await page.evaluate(() => Scrollglass.page.keyScript());
      if (!after.startsWith(before)) problems.push(`the new run's keys "${after}" do not begin with "${before}"`);
    }],
    keys: /\+right.*\+down \d+ -down $/,
    shown: { title: 'B.ANS - Scrollglass' },
  },
  // The gallery: thumbnails as sg-render --thumbnail draws them, a click opens one.
  {
    id: 'gallery', name: 'a pack of 5 in the gallery: thumbnails as sg-render --thumbnail draws them, the third opened by a click',
    files: galleryPack(),
    command: ['FIVE.ZIP'],
    headless: ['--as-made'],
    steps: [async (page) => {
      await page.waitForFunction(() => Scrollglass.page.thumbnails() === 5, { timeout: 60000 });
      await page.click('#gallery-button');
      await page.click('#gallery li:nth-child(3) button');
      await page.waitForFunction(() => document.querySelector('#list li.current')?.dataset.host === 'C.ANS');
    }],
    keys: /^\d+ \+right \d+ -right .*\+right \d+ -right $/,
    shown: { title: 'C.ANS (8 dots) - Scrollglass' },
    check: sameThumbnails('FIVE.ZIP', ['A.ANS', 'B.ANS', 'C.ANS', 'D.ANS', 'E.ANS']),
  },
  {
    id: 'gallery-keys', name: 'the gallery from the keyboard: the arrows move among the thumbnails, Enter opens one, served (its worker)',
    server: true,
    files: galleryPack(),
    command: ['FIVE.ZIP'],
    headless: ['--as-made'],
    steps: [async (page, problems) => {
      await page.waitForFunction(() => Scrollglass.page.thumbnails() === 5, { timeout: 60000 });
      await page.focus('#gallery-button');
      await page.keyboard.press('Enter');
      for (const code of ['ArrowRight', 'ArrowRight', 'ArrowRight', 'ArrowLeft']) await page.keyboard.press(code);
      const focused = await page.evaluate(() => document.activeElement.closest('li')?.dataset.host);
      if (focused !== 'C.ANS') problems.push(`the arrows left the focus on ${focused}`);
      await page.keyboard.press('Enter');
      await page.waitForFunction(() => document.querySelector('#list li.current')?.dataset.host === 'C.ANS');
      if (await page.evaluate(() => !document.getElementById('gallery').hidden)) problems.push('the gallery stayed open');
      if (!page.workers().length) problems.push('no worker drew the thumbnails');
    }],
    keys: /^\d+ \+right \d+ -right .*\+right \d+ -right $/,
    check: sameThumbnails('FIVE.ZIP', ['A.ANS', 'B.ANS', 'C.ANS', 'D.ANS', 'E.ANS']),
  },
  {
    id: 'pack-and-loose', name: 'a loose file picked with a pack: each run of the list under its own heading',
    files: {
      'PACK.ZIP': zipOf({ 'ONE.ANS': picture(1, 'first of the pack'), 'TWO.ANS': picture(2, 'second of the pack') }),
      'LOOSE.ANS': picture(3, 'a file of its own'),
    },
    compared: { 'ONE.ANS': picture(1, 'first of the pack'), 'TWO.ANS': picture(2, 'second of the pack'), 'LOOSE.ANS': picture(3, 'a file of its own') },
    list: ['Loose files', 'LOOSE.ANS', 'PACK.ZIP: 2 files', 'ONE.ANS', 'TWO.ANS'],
  },
  {
    id: 'not-art', name: 'a PNG and a PDF among the art: shown as DOS reads them, and said so',
    files: {
      'ART.ANS': picture(4, 'art'),
      'PIC.PNG': Buffer.concat([Buffer.from('89504e470d0a1a0a0000000d49484452', 'hex'), Buffer.alloc(64, 0x41)]),
      'DOC.PDF': Buffer.from('%PDF-1.4\n%\xe2\xe3\xcf\xd3\n1 0 obj\n', 'latin1'),
    },
    message: /^Not ANSI art, shown as DOS reads its bytes: (PIC\.PNG \(a PNG picture\), DOC\.PDF \(a PDF document\)|DOC\.PDF \(a PDF document\), PIC\.PNG \(a PNG picture\))\.$/,
  },
  // The page as an app.
  {
    id: 'installable', name: 'installable from a server on 127.0.0.1: no installability error, a manifest without errors',
    server: true,
    profile: true,  // not incognito, where nothing installs
    steps: [async (page, problems) => {
      await page.waitForFunction(() => navigator.serviceWorker.controller !== null, { timeout: 30000 });
      const client = await page.createCDPSession();
      const { installabilityErrors } = await client.send('Page.getInstallabilityErrors');
      for (const e of installabilityErrors) problems.push(`not installable: ${e.errorId} ${JSON.stringify(e.errorArguments)}`);
      const manifest = await client.send('Page.getAppManifest');
      for (const e of manifest.errors) problems.push(`manifest: ${e.message}`);
      const handlers = JSON.parse(manifest.data || '{}').file_handlers || [];
      const accepted = handlers.flatMap((h) => Object.values(h.accept || {}).flat()).sort().join(' ');
      if (accepted !== '.ans .asc .ice .zip') problems.push(`the file handlers accept ${accepted || 'nothing'}`);
    }],
  },
  {
    id: 'offline', name: 'offline after one visit: the server stopped, a reload shows the demo',
    server: true,
    steps: [async (page, problems, { server }) => {
      await page.waitForFunction(() => navigator.serviceWorker.controller !== null, { timeout: 30000 });
      server.close();
      server.closeAllConnections();
      await page.reload();
      await page.waitForFunction(() => Scrollglass.page?.runs() === 1, { timeout: 30000 });
    }],
  },
  {
    id: 'launch-queue', name: 'a file handed to the app through the launch queue is shown',
    // The browser's launch queue, as the system fills it for an installed app.
    init: () => Object.defineProperty(window, 'launchQueue', {
      value: { setConsumer: (consumer) => { window.launched = consumer; } }, configurable: true,
    }),
    steps: [async (page) => {
      const bytes = picture(6, 'opened from the desktop').toString('base64');
      await page.evaluate((base64) => window.launched({
        files: [{ kind: 'file', getFile: async () => new File([Uint8Array.from(atob(base64), (c) => c.charCodeAt(0))], 'LAUNCH.ANS') }],
      }), bytes);
      await page.waitForFunction(() => Scrollglass.page.runs() === 2);
    }],
    compared: { 'LAUNCH.ANS': picture(6, 'opened from the desktop') },
    list: ['LAUNCH.ANS'],
    shown: { title: 'LAUNCH.ANS - Scrollglass' },
  },
  {
    id: 'picks-add', name: 'a second pick adds to the files of the first',
    files: { 'ONE.ANS': picture(2, 'the first pick') },
    steps: [async (page, problems, { scratch }) => {
      const dir = fs.mkdtempSync(path.join(scratch, 'pick-'));  // goes with the run's folder
      fs.writeFileSync(path.join(dir, 'TWO.ANS'), picture(5, 'the second pick'));
      await (await page.$('#picker')).uploadFile(path.join(dir, 'TWO.ANS'));
      await page.waitForFunction(() => Scrollglass.page.runs() === 3);
    }, tap('ArrowRight')],
    keys: /\+right/,
    compared: { 'ONE.ANS': picture(2, 'the first pick'), 'TWO.ANS': picture(5, 'the second pick') },
    list: ['ONE.ANS', 'TWO.ANS'],
  },
  {
    id: 'kept-offered', name: 'the files of the last visit offered back after a reload, and opened again',
    files: { 'ONE.ANS': picture(2, 'kept one'), 'TWO.ANS': picture(5, 'kept two') },
    steps: [async (page, problems) => {
      await page.waitForFunction(() => Scrollglass.page.saved() === 1);
      await page.reload();
      await page.waitForFunction(() => Scrollglass.page?.runs() === 1 && !document.getElementById('kept').hidden);
      const offer = await page.evaluate(() => document.getElementById('kept-what').innerText);
      if (!/2 files \(ONE\.ANS, TWO\.ANS\)/.test(offer)) problems.push(`offered: "${offer}"`);
      await page.click('#kept-open');
      await page.waitForFunction(() => Scrollglass.page.runs() === 2);
    }],
    list: ['ONE.ANS', 'TWO.ANS'],
  },
  {
    id: 'kept-forgotten', name: 'the files of the last visit forgotten: the next reload offers nothing',
    files: { 'ONE.ANS': picture(2, 'kept one') },
    steps: [async (page, problems) => {
      await page.waitForFunction(() => Scrollglass.page.saved() === 1);
      await page.reload();
      await page.waitForFunction(() => Scrollglass.page?.runs() === 1 && !document.getElementById('kept').hidden);
      await page.click('#kept-forget');
      await page.waitForFunction(() => Scrollglass.page.saved() === 1);
      await page.reload();
      await page.waitForFunction(() => Scrollglass.page?.runs() === 1);
      await new Promise((resolve) => setTimeout(resolve, 500));  // the storage read
      if (await page.evaluate(() => !document.getElementById('kept').hidden)) problems.push('offered again');
    }],
    compared: demo,
  },
];

module.exports = { cases, demo };
