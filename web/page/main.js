'use strict';
// The page: the viewer on the emulated PC, started on the demo picture and
// again on every set of files that comes in.
(async () => {
  const { keys, pointer, fit, frames, files, zip, shown, png, controls, kept, app, thumbnails } = Scrollglass;
  const kArt = '/art';  // the current directory of the machine's DOS
  const stage = document.getElementById('stage');
  const view = document.getElementById('view');
  const canvas = document.getElementById('screen');
  const kLeft = 'left', kRight = 'right';
  let screen = null, names = null;
  const sg = await createScrollglass({
    sgPageWait: (kind) => screen.wait(kind),
    sgPageShown: (...news) => { names.show(...news); going.shown(); },
  });
  // The picture is 4:3 when the box asks for it or the frame shown does (a
  // file shown as made that asks for the legacy aspect), of the height the
  // machine gives for the frame's width; the machine changes those only on a
  // dark screen between two pictures.
  let frameAspect = false, aspectHeight = 540;
  const shaped = (options) => ({ ...options, aspect: options.aspect || frameAspect, aspectHeight });
  const takeFrame = () => {
    const at = sg._sg_web_take_frame();
    if (!at) return at;
    const [aspect, height] = [!!sg._sg_web_frame_aspect(), sg._sg_web_frame_aspect_height()];
    if (aspect !== frameAspect || height !== aspectHeight) {
      [frameAspect, aspectHeight] = [aspect, height];
      refit(controls.options());
    }
    return at;
  };
  screen = frames.create(canvas, takeFrame, () => sg.HEAPU8, () => going.rest());
  // The picture in the middle of the view, its corner on a screen pixel, so
  // that a whole scale of them draws each pixel alike. Browsers snap a
  // corner to their CSS pixels (emulated scaling) or to the screen's: the
  // nearest place that is whole in both (a multiple of 4 CSS pixels at
  // 1.25), else in the screen's.
  const place = (size) => {
    const ratio = window.devicePixelRatio || 1, box = view.getBoundingClientRect();
    const whole = (x) => Math.abs(x - Math.round(x)) < 1e-6;
    const at = (start, space, length) => {
      const middle = Math.round(start + (space - length) / 2);
      for (let d = 0; d <= 16; ++d)
        for (const c of [middle - d, middle + d])
          if (c >= start && c + length <= start + space + 1e-6 && whole(c * ratio)) return c - start;
      return Math.round((start + (space - length) / 2) * ratio) / ratio - start;
    };
    canvas.style.left = at(box.left + window.scrollX, box.width, size.width) + 'px';
    canvas.style.top = at(box.top + window.scrollY, box.height, size.height) + 'px';
  };
  const resize = (options) => {
    const box = view.getBoundingClientRect();
    const size = fit.choose({ width: box.width, height: box.height },
      { ...shaped(options), pixelRatio: window.devicePixelRatio || 1 });
    screen.setSize(size);
    place(size);
  };
  const refit = (options) => {
    view.classList.toggle('aspect', shaped(options).aspect);  // a stacked layout gives the view this shape
    view.style.setProperty('--aspect-height', aspectHeight);
    resize(options);
  };
  refit(controls.options());

  sg.FS.mkdir(kArt);
  const showDemo = () => sg.FS.writeFile(kArt + '/sgdemo.ans', sg.FS.readFile('/demo/sgdemo.ans'));
  showDemo();

  const dosNames = (directory) => sg.ccall('sg_web_dos_names', 'string', ['string'], [directory])
    .split('\n').filter((line) => line).map((line) => line.split('\t'));
  let held = dosNames(kArt);  // the files loaded: [host name, DOS name], in DOS's order

  let runs = 0;             // started since the page opened
  let loads = 0;            // sets of files taken in, listed and said
  let run = null;           // the run under way: a promise of its end
  let stopping = false;     // ended by the page, to start another
  let attribute = '';       // the run's default attribute, as typed
  let asMade = true;        // the run's "as made", as it was ticked at its start
  let work = Promise.resolve();  // starts and loads, one after another
  const later = (job) => { work = work.then(job).catch((e) => controls.say([String(e)])); };

  // The machine's keys by name: [make code, behind E0h].
  const keyCodes = Object.fromEntries(sg.ccall('sg_web_key_table', 'string', [], [])
    .split('\n').filter((line) => line).map((line) => line.split('\t'))
    .map(([name, make, extended]) => [name, [Number(make), Number(extended)]]));
  const send = (name, pressed) => {
    const [make, extended] = keyCodes[name];
    sg._sg_web_key(make, extended, pressed ? 1 : 0);
    screen.wake();
  };
  const tap = (name) => { send(name, true); send(name, false); };

  // A file chosen from the list: the viewer is stepped there with Left or
  // Right, one file each time it waits for a key, as a user would. A step is
  // judged only at rest, with every key sent taken in: a file chosen while
  // the viewer changes pictures waits for the change, so that the last
  // chosen is where it ends however fast they come. `from` (the file the
  // last step left) serves one goal: gone with it, so that a later goal is
  // not taken for one the viewer did not move toward.
  const going = (() => {
    let goal = null, from = null;
    const place = (host) => held.findIndex(([h]) => h === host);
    const atRest = () => document.body.dataset.rest === 'yes' && !sg._sg_web_keys_waiting();
    return {
      to(host) {
        goal = host;
        if (!atRest()) return;
        from = null;
        this.rest();
      },
      rest() {
        const here = names.current();
        if (goal === null || here === null || !atRest()) return;
        const [i, j] = [place(here), place(goal)];
        // There, or it did not move (the goal is not among the viewer's files).
        if (i === j || i < 0 || j < 0 || here === from) { goal = from = null; return; }
        from = here;
        tap(j > i ? kRight : kLeft);
      },
      shown() {
        const here = names.current();
        if (goal === null || from === null) return;
        // Stepped past it: the pattern left it out.
        const [i, j, k] = [place(from), place(here), place(goal)];
        if ((j - k) * (i - k) < 0) goal = from = null;
      },
      stop() { goal = from = null; },
    };
  })();

  const goTo = (host) => later(async () => { if (!run) await start(); going.to(host); });
  names = shown.create({
    caption: document.getElementById('caption'),
    list: document.getElementById('list'),
    canvas,
    go: goTo,
  });
  names.setFiles(held, []);

  // The gallery's thumbnails follow the files held and "as made".
  const gallery = Scrollglass.gallery.create({
    root: document.getElementById('gallery'),
    toggle: document.getElementById('gallery-button'),
    drawer: thumbnails.create({
      second: png.second,
      resting: () => document.body.dataset.rest === 'yes' || document.body.dataset.state === 'ended',
    }),
    read: (host) => sg.FS.readFile(`${kArt}/${host}`),
    go: goTo,
    back: () => canvas.focus(),
    current: () => names.current(),
  });
  let pictured = null;  // the files and "as made" of the thumbnails
  const picture = () => {
    const now = JSON.stringify([held, controls.asMade()]);
    if (now !== pictured) { pictured = now; gallery.setFiles(held, controls.asMade()); }
  };

  async function stop() {
    if (!run) return;
    stopping = true;
    sg._sg_web_stop();
    screen.resume(1);
    await run;
    stopping = false;
  }

  // again: { script, frames } of the run before, to come to its place.
  let tail = '';  // the run's DOS command line
  async function start(again = null) {
    const command = again ? { tail, attribute } : controls.commandTail();
    if (command.error) { controls.say([command.error]); return; }
    await stop();
    going.stop();
    controls.setRunning(true);
    document.body.dataset.rest = 'no';
    attribute = command.attribute;
    asMade = controls.asMade();
    picture();
    ++runs;
    screen.forget();
    sg.ccall('sg_web_set_as_made', null, ['number'], [asMade ? 1 : 0]);
    tail = command.tail;
    const code = sg.ccall('sg_web_run', 'number', ['string', 'string', 'string', 'number'],
      [command.tail, kArt, again ? again.script : '', again ? again.frames : 0], { async: true });
    run = code.then((exit) => {
      run = null;
      names.ended();
      if (stopping) return;
      screen.paint();  // the DOS screen the program left
      controls.setRunning(false);
      // What the program said last: its exit line, or why it could not start.
      const line = sg.UTF8ToString(sg._sg_web_last_line());
      if (exit !== 0) controls.say([line ? `The viewer ended with exit code ${exit}: ${line}` : `The viewer ended with exit code ${exit}.`]);
      else if (line) controls.say([line]);
    });
    canvas.focus();
  }

  // The files the user gave in this visit, as given (packs whole): files
  // given later join them, one of the same name in place of the earlier.
  let given = [];
  let saved = 0;  // sets of files kept in the browser's storage
  const joined = (before, more) => {
    const byName = new Map(before.map((file) => [file.name, file]));
    for (const file of more) { byName.delete(file.name); byName.set(file.name, file); }
    return [...byName.values()];
  };

  // More files from the user: with those given before, or (replace) alone.
  async function take(list, { replace = false } = {}) {
    given = replace ? [...list] : joined(given, list);
    controls.withdrawOffer();
    controls.setLoaded(true, () => later(clear));
    await load(given);
    kept.save(given).then(() => { ++saved; });
  }

  // Back to the demo, and nothing kept for the next visit.
  async function clear() {
    given = [];
    controls.setLoaded(false);
    await kept.forget();
    ++saved;
    await stop();
    const result = await files.put(sg.FS, kArt, [], dosNames);
    showDemo();
    held = dosNames(kArt);
    names.setFiles(held, []);
    controls.say(result.messages);
    await start();
  }

  async function load(list) {
    await stop();
    // Art packs among them open as the files and folders they hold.
    const given = await zip.expand(list, sg);
    const result = await files.put(sg.FS, kArt, given.files, dosNames);
    const messages = [...result.messages, ...files.putFolders(sg.FS, kArt, given.packs)];
    for (const { name, why } of given.refused) messages.push(`${name}: ${why}.`);
    held = result.held;
    picture();
    // A picture or a document dropped among the art is shown as DOS reads
    // its bytes: said so, with what its first bytes say it is.
    const kinds = held.map(([host]) => [host, sg.ccall('sg_web_file_kind', 'string', ['string'], [`${kArt}/${host}`])])
      .filter(([, kind]) => kind).map(([host, kind]) => `${host} (${kind})`);
    if (kinds.length) messages.push(`Not ANSI art, shown as DOS reads its bytes: ${kinds.join(', ')}.`);
    const packOf = new Map(given.files.filter((file) => file.packed).map((file) => [file.name, file.packed]));
    names.setFiles(result.held, [...given.refused, ...result.refused], given.packs.map(({ pack, count }) => [pack, count]), packOf);
    controls.say(messages);
    ++loads;
    if (held.length === 0) { controls.setRunning(false); return; }
    await start();
  }

  // The PNG of the file shown, as sg-render writes it; one at a time.
  let downloading = false;
  async function download() {
    const host = names.current();
    if (!host) return;
    // With the status row the viewer gives it: its place among the files.
    const [index, count] = [sg._sg_web_file_index(), sg._sg_web_file_count()];
    if (!index) return;
    const blob = await png.render({ bytes: sg.FS.readFile(`${kArt}/${host}`), host, attribute, index, count, asMade });
    png.save(blob, host);
  }

  keys.attach({
    send,
    releaseAll: () => { sg._sg_web_release_all(); screen.wake(); },
    onF11: () => controls.toggleFullscreen(stage),
  });
  pointer.attach(canvas, {
    wheel: (notches) => { sg._sg_web_wheel(notches); screen.wake(); },
    scroll: (direction, frames) => { sg._sg_web_scroll(direction, frames); screen.wake(); },
  }, view);
  controls.attach({
    stage,
    screen: canvas,
    start: () => later(() => { controls.say([]); return start(); }),
    // The PC set up anew for "as made": the viewer starts again and comes
    // to the same file and place, playing the run's keys again at once.
    asMade: () => later(() => {
      if (!run) return start();
      return start({ script: sg.UTF8ToString(sg._sg_web_key_script()), frames: sg._sg_web_frames() });
    }),
    files: (list) => later(() => take(list)),
    key: send,
    fit: refit,
    download: () => {
      if (downloading) return;
      downloading = true;
      controls.setBusy(true);
      later(() => download().finally(() => { downloading = false; controls.setBusy(false); }));
    },
  });
  new ResizeObserver(() => resize(controls.options())).observe(view);

  // For those who look in (and the page's tests): the keys so far as a key
  // script of `sg --keys`, the frames shown in this run, the runs started,
  // the sets of files taken in.
  Scrollglass.page = {
    keyScript: () => sg.UTF8ToString(sg._sg_web_key_script()),
    frames: () => sg._sg_web_frames(),
    runs: () => runs,
    saved: () => saved,
    thumbnails: () => gallery.drawn(),
    loads: () => loads,
  };
  app.attach({ launched: (list) => later(() => take(list, { replace: true })) });
  later(start);
  // The files of the last visit, offered back unless files came meanwhile.
  kept.load().then((list) => {
    if (!list.length || given.length) return;
    controls.offer(list.map((file) => file.name), {
      open: () => later(() => take(list, { replace: true })),
      forget: () => kept.forget().then(() => { ++saved; }),
    });
  });
})();
