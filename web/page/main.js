'use strict';
// The page: the viewer on the emulated PC, started on the demo picture and
// again on every set of files that comes in.
(async () => {
  const { keys, frames, files, controls } = Scrollglass;
  const kArt = '/art';  // the current directory of the machine's DOS
  const stage = document.getElementById('stage');
  const canvas = document.getElementById('screen');
  let view = null;
  const sg = await createScrollglass({ sgPageWait: (kind) => view.wait(kind) });
  view = frames.create(canvas, () => sg._sg_web_take_frame(), () => sg.HEAPU8);
  const fit = (aspect) => view.setAspect(aspect, stage);
  fit(false);

  sg.FS.mkdir(kArt);
  sg.FS.writeFile(kArt + '/sgdemo.ans', sg.FS.readFile('/demo/sgdemo.ans'));

  const dosNames = (directory) => sg.ccall('sg_web_dos_names', 'string', ['string'], [directory])
    .split('\n').filter((line) => line).map((line) => line.split('\t'));

  let runs = 0;             // started since the page opened
  let run = null;           // the run under way: a promise of its end
  let stopping = false;     // ended by the page, to start another
  let work = Promise.resolve();  // starts and loads, one after another
  const later = (job) => { work = work.then(job).catch((e) => controls.say([String(e)])); };

  async function stop() {
    if (!run) return;
    stopping = true;
    sg._sg_web_stop();
    view.resume(1);
    await run;
    stopping = false;
  }

  async function start() {
    const { tail, error } = controls.commandTail();
    if (error) { controls.say([error]); return; }
    await stop();
    controls.setRunning(true);
    document.body.dataset.rest = 'no';
    ++runs;
    const code = sg.ccall('sg_web_run', 'number', ['string', 'string'], [tail, kArt], { async: true });
    run = code.then((exit) => {
      run = null;
      if (stopping) return;
      view.paint();  // the DOS screen the program left
      controls.setRunning(false);
      if (exit !== 0) controls.say([`The viewer ended with exit code ${exit}.`]);
    });
    canvas.focus();
  }

  async function load(list) {
    await stop();
    const { messages, count } = await files.put(sg.FS, kArt, list, dosNames);
    controls.say(messages);
    if (count === 0) { controls.setRunning(false); return; }
    await start();
  }

  const send = (make, extended, pressed) => {
    sg._sg_web_key(make, extended, pressed ? 1 : 0);
    view.wake();
  };
  keys.attach({
    send,
    releaseAll: () => { sg._sg_web_release_all(); view.wake(); },
    onF11: () => controls.toggleFullscreen(stage),
  });
  controls.attach({
    stage,
    start: () => later(() => { controls.say([]); return start(); }),
    files: (list) => later(() => load(list)),
    key: send,
    fit,
  });

  // For those who look in (and the page's tests): the keys so far as a key
  // script of `sg --keys`, the frames shown in this run, the runs started.
  Scrollglass.page = {
    keyScript: () => sg.UTF8ToString(sg._sg_web_key_script()),
    frames: () => sg._sg_web_frames(),
    runs: () => runs,
  };
  later(start);
})();
