'use strict';
// Thumbnails of the files loaded: the first screen of each as sg-render
// --thumbnail draws it, by the same code in a WebAssembly instance apart
// from the viewer's. Served pages draw them in a worker of their own
// (thumbnail_worker.js), so that the viewer never waits for one; a page from
// the disk, which may start no worker, draws them in the page's second
// instance while the viewer rests.
self.Scrollglass = self.Scrollglass || {};
Scrollglass.thumbnails = (() => {
  const kFolder = '/thumbnails';

  // One thumbnail by an instance of the module: { width, height, pixels
  // (RGBA) }, or { why } when the file gives none.
  function draw(sg, { name, bytes, width, asMade }) {
    if (!sg.FS.analyzePath(kFolder).exists) sg.FS.mkdir(kFolder);
    sg.FS.writeFile(`${kFolder}/${name}`, bytes);
    let height = 0;
    try {
      height = sg.ccall('sg_web_thumbnail', 'number', ['string', 'string', 'number', 'number'],
        [kFolder, name, width, asMade ? 1 : 0]);
    } finally {
      sg.FS.unlink(`${kFolder}/${name}`);
    }
    if (!height) return { why: sg.UTF8ToString(sg._sg_web_thumbnail_why()) };
    const across = sg._sg_web_thumbnail_width(), at = sg._sg_web_thumbnail_pixels();
    const rgb = sg.HEAPU8.subarray(at, at + across * height * 3);
    const pixels = new Uint8ClampedArray(across * height * 4);
    for (let i = 0, j = 0; i < rgb.length; i += 3, j += 4) {
      pixels[j] = rgb[i];
      pixels[j + 1] = rgb[i + 1];
      pixels[j + 2] = rgb[i + 2];
      pixels[j + 3] = 255;
    }
    return { width: across, height, pixels };
  }

  // In the worker: each message a job, each answer its thumbnail.
  function serve() {
    const instance = createScrollglass({});
    self.onmessage = async ({ data }) => {
      let result;
      try {
        result = draw(await instance, data.job);
      } catch (e) {
        result = { why: String(e.message || e) };
      }
      self.postMessage({ id: data.id, result }, result.pixels ? [result.pixels.buffer] : []);
    };
  }

  // The page's drawer: render(job) resolves with the thumbnail. second():
  // the page's second instance (a promise), for a page without a worker;
  // resting(): whether the viewer waits for a key (or has ended).
  function create({ second, resting }) {
    const atRest = () => new Promise((resolve) => {
      const look = () => (resting() ? resolve() : setTimeout(look, 100));
      look();
    });
    const inPage = async (job) => {
      await atRest();
      return draw(await second(), job);
    };
    let worker = null;
    const waiting = new Map();  // id: resolve
    let next = 0;
    if (/^https?:$/.test(location.protocol) && typeof Worker === 'function') {
      try {
        worker = new Worker('thumbnail_worker.js');
        worker.onmessage = ({ data }) => {
          const resolve = waiting.get(data.id);
          waiting.delete(data.id);
          if (resolve) resolve(data.result);
        };
        // A worker that cannot start: its jobs, and those after, in the page.
        worker.onerror = (event) => {
          event.preventDefault();
          worker.terminate();
          worker = null;
          for (const resolve of waiting.values()) resolve(null);
          waiting.clear();
        };
      } catch (e) {
        worker = null;
      }
    }
    return {
      async render(job) {
        if (worker) {
          const result = await new Promise((resolve) => {
            waiting.set(++next, resolve);
            worker.postMessage({ id: next, job });  // a copy: the page may draw it itself after all
          });
          if (result) return result;
        }
        return inPage(job);
      },
    };
  }

  return { draw, serve, create };
})();
