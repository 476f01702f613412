'use strict';
// The PNG of the file shown, as sg-render writes it: rendered and drawn by
// the machine's own code in a WebAssembly instance of its own (the viewer's
// keeps running meanwhile), its image data compressed by the browser's
// deflate (CompressionStream gives the zlib stream that PNG keeps), then
// put in PNG's chunks here.
window.Scrollglass = window.Scrollglass || {};
Scrollglass.png = (() => {
  const kRowHeight = 16;
  const kBandRows = 64;  // text rows a band: about 370 KB of image data
  const kSignature = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a];

  // Length, type, data and the CRC of type and data.
  function chunk(type, data) {
    const out = new Uint8Array(12 + data.length);
    const view = new DataView(out.buffer);
    view.setUint32(0, data.length);
    for (let i = 0; i < 4; ++i) out[4 + i] = type.charCodeAt(i);
    out.set(data, 8);
    view.setUint32(8 + data.length, Scrollglass.zip.crc32(out.subarray(4, 8 + data.length)));  // zip's CRC-32, as PNG's
    return out;
  }

  let instance = null;  // made at the first download (or thumbnail), kept for the next
  const second = () => (instance = instance || createScrollglass({}));

  // The picture of a file (its bytes and name) with the
  // viewer's attribute, as file index of count in its status row, as made
  // when asMade (as sg-render --as-made draws it), as a PNG Blob.
  async function render({ bytes, host, attribute, index, count, asMade }) {
    const sg = await second();
    const dir = '/png';
    if (!sg.FS.analyzePath(dir).exists) sg.FS.mkdir(dir);
    sg.FS.writeFile(`${dir}/${host}`, bytes);
    const height = sg.ccall('sg_web_png_render', 'number', ['string', 'string', 'string', 'number', 'number', 'number'],
      [dir, host, attribute, index, count, asMade ? 1 : 0]);
    sg.FS.unlink(`${dir}/${host}`);
    if (height <= 0) throw new Error(`${host} could not be rendered`);
    try {
      // Each view of the heap taken after the calls that give it: a call may grow it.
      const paletteAt = sg._sg_web_png_palette();
      const palette = sg.HEAPU8.slice(paletteAt, paletteAt + 48);
      const stream = new CompressionStream('deflate');
      const compressed = new Response(stream.readable).arrayBuffer();
      const writer = stream.writable.getWriter();
      for (let first = 0; first < height / kRowHeight; first += kBandRows) {
        const at = sg._sg_web_png_data(first, kBandRows), size = sg._sg_web_png_data_size();
        await writer.write(sg.HEAPU8.slice(at, at + size));  // a copy: the next band reuses the memory
      }
      await writer.close();
      const header = new Uint8Array(13);
      new DataView(header.buffer).setUint32(0, sg._sg_web_png_width());
      new DataView(header.buffer).setUint32(4, height);
      header.set([4, 3, 0, 0, 0], 8);  // 4 bits a pixel, palette colour
      return new Blob([new Uint8Array(kSignature), chunk('IHDR', header), chunk('PLTE', palette),
        chunk('IDAT', new Uint8Array(await compressed)), chunk('IEND', new Uint8Array(0))], { type: 'image/png' });
    } finally {
      sg._sg_web_png_end();
    }
  }

  // "zv-tutorial.ans" as zv-tutorial.png.
  const fileName = (name) => name.replace(/(\.[^.]*)?$/, '.png');

  function save(blob, name) {
    const link = Object.assign(document.createElement('a'), { href: URL.createObjectURL(blob), download: fileName(name) });
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 60000);
  }

  return { render, save, fileName, second };
})();
