'use strict';
// Pictures as rows of 0xRRGGBB ({ width, height, rgb }): compared, taken
// down from a whole scale, and put in the middle of the page's canvas.
const kWidth = 720, kHeight = 400;

// Differences between two pictures in the rows [0, rows): "" when equal.
function compare(got, want, rows, width = kWidth) {
  if (got.width !== width || want.width !== width) return `widths ${got.width} and ${want.width}`;
  let count = 0, first = '';
  for (let i = 0; i < width * rows; ++i) {
    if (got.rgb[i] === want.rgb[i]) continue;
    if (!count++) first = ` first at (${i % width}, ${Math.floor(i / width)}): ` +
      `${got.rgb[i].toString(16)} for ${want.rgb[i].toString(16)}`;
  }
  return count ? `${count} pixels differ,${first}` : '';
}

// A picture of whole scale k as the 720-wide one: each k x k block must be
// of one colour (pixels repeated, not blended).
function shrink(big, k, problems) {
  if (k === 1) return big;
  const width = big.width / k, height = Math.floor(big.height / k);
  const rgb = new Uint32Array(width * height);
  let blended = 0;
  for (let y = 0; y < height; ++y)
    for (let x = 0; x < width; ++x) {
      const p = big.rgb[y * k * big.width + x * k];
      rgb[y * width + x] = p;
      for (let dy = 0; dy < k; ++dy)
        for (let dx = 0; dx < k; ++dx) if (big.rgb[(y * k + dy) * big.width + x * k + dx] !== p) ++blended;
    }
  if (blended) problems.push(`${blended} pixels of the scale-${k} picture are not their block's colour`);
  return { width, height, rgb };
}

// A 640-wide frame (8-dot letters) as the page draws it: in the middle of
// its 720-wide canvas, on black.
function centred(frame) {
  if (frame.width >= kWidth) return frame;
  const margin = (kWidth - frame.width) / 2, rgb = new Uint32Array(kWidth * frame.height);
  for (let y = 0; y < frame.height; ++y)
    rgb.set(frame.rgb.subarray(y * frame.width, (y + 1) * frame.width), y * kWidth + margin);
  return { width: kWidth, height: frame.height, rgb };
}

// How a picture of the whole page taken now departs from the one kept
// (docs/): "" unless their sizes differ or more than 1 % of the pixels are
// another colour (a component more than 48 apart), which a control added
// or moved is, and another browser's way of drawing letters is not.
function departs(now, kept) {
  if (now.width !== kept.width || now.height !== kept.height)
    return `${kept.width} x ${kept.height}, the page ${now.width} x ${now.height}`;
  let count = 0;
  for (let i = 0; i < now.rgb.length; ++i)
    for (let shift = 0; shift < 24; shift += 8)
      if (Math.abs(((now.rgb[i] >> shift) & 0xff) - ((kept.rgb[i] >> shift) & 0xff)) > 48) {
        ++count;
        break;
      }
  return count * 100 > now.rgb.length ? `${(count * 100 / now.rgb.length).toFixed(1)} % of its pixels differ` : '';
}

module.exports = { kWidth, kHeight, compare, shrink, centred, departs };
