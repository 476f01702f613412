'use strict';
// Reads the PNG pictures that sg and sg-render write (a palette, 4 or 8 bits
// a pixel) and that a canvas gives (8-bit RGBA) into rows of 0xRRGGBB.
const zlib = require('zlib');

function decodePng(buffer) {
  let width = 0, height = 0, type = 0, depth = 8, palette = null;
  const data = [];
  for (let at = 8; at < buffer.length;) {
    const length = buffer.readUInt32BE(at);
    const kind = buffer.toString('latin1', at + 4, at + 8);
    const body = buffer.subarray(at + 8, at + 8 + length);
    if (kind === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      depth = body[8];
      type = body[9];
      if (body[12] !== 0) throw new Error('interlaced PNG');
      if (depth !== 8 && !(type === 3 && depth === 4)) throw new Error(`PNG of ${depth} bits`);
    } else if (kind === 'PLTE') palette = body;
    else if (kind === 'IDAT') data.push(body);
    at += 12 + length;
  }
  const channels = { 0: 1, 2: 3, 3: 1, 4: 2, 6: 4 }[type];
  const raw = zlib.inflateSync(Buffer.concat(data));
  const stride = depth === 4 ? (width + 1) >> 1 : width * channels;
  const step = depth === 4 ? 1 : channels;  // bytes the filters reach back
  const rgb = new Uint32Array(width * height);
  let previous = Buffer.alloc(stride);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = Buffer.from(raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1)));
    for (let x = 0; x < stride; ++x) {
      const a = x >= step ? line[x - step] : 0;
      const b = previous[x];
      const c = x >= step ? previous[x - step] : 0;
      let add = 0;
      if (filter === 1) add = a;
      else if (filter === 2) add = b;
      else if (filter === 3) add = (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        add = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      line[x] = (line[x] + add) & 0xff;
    }
    for (let x = 0; x < width; ++x) {
      let r, g, bl;
      if (type === 3) {
        const index = depth === 4 ? (line[x >> 1] >> (x & 1 ? 0 : 4)) & 0x0f : line[x];
        const i = index * 3;
        [r, g, bl] = [palette[i], palette[i + 1], palette[i + 2]];
      } else if (type === 0 || type === 4) {
        r = g = bl = line[x * channels];
      } else {
        [r, g, bl] = [line[x * channels], line[x * channels + 1], line[x * channels + 2]];
      }
      rgb[y * width + x] = (r << 16) | (g << 8) | bl;
    }
    previous = line;
  }
  return { width, height, rgb };
}

module.exports = { decodePng };
