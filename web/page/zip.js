'use strict';
// An art pack (a zip) read in the page: its entries from the central
// directory, stored ones as they are and deflated ones through the browser's
// own DecompressionStream('deflate-raw'), each checked against its size and
// CRC-32. Which entries are kept, where, and why the others are left out is
// the machine's to say: the page asks the WebAssembly machine, entry by
// entry, by the rules a pack on the host follows (web/machine/page_archive.cpp),
// and what it inflates is counted there against the same bound. Nothing is
// written anywhere but into the result.
window.Scrollglass = window.Scrollglass || {};
Scrollglass.zip = (() => {
  const crcTable = (() => {
    const table = new Uint32Array(256);
    for (let n = 0; n < 256; ++n) {
      let c = n;
      for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
      table[n] = c >>> 0;
    }
    return table;
  })();
  function crc32(bytes) {
    let c = 0xffffffff;
    for (let i = 0; i < bytes.length; ++i) c = crcTable[(c ^ bytes[i]) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  }

  const kEndRoom = 22 + 65535;  // an end record and its comment's room

  // Where the end record is in the last bytes given; -1 where it is not.
  function endOf(tail) {
    const view = new DataView(tail.buffer, tail.byteOffset, tail.byteLength);
    for (let at = tail.length - 22; at >= 0; --at)
      if (view.getUint32(at, true) === 0x06054b50) return at;
    return -1;
  }

  // A zip begins with a local header, or is an empty one's end record, and
  // has its end record: art with a zip appended is art.
  function isZip(head, tail) {
    return head.length >= 4 && head[0] === 0x50 && head[1] === 0x4b &&
      ((head[2] === 3 && head[3] === 4) || (head[2] === 5 && head[3] === 6)) && endOf(tail) >= 0;
  }

  // The machine's rules of one pack at a time.
  function rulesOf(sg) {
    const lines = (text) => text.split('\n').filter((line) => line);
    return {
      open: (size) => sg.ccall('sg_web_pack_open', 'string', ['number'], [size]),
      // [what, path, room]: 'data', 'done', 'out' or 'stop'.
      entry(raw, nameLength, flags, kind, size, local) {
        const room = sg._sg_web_pack_room(raw.length);  // may grow the heap: HEAPU8 read after it
        sg.HEAPU8.set(raw, room);
        return sg.ccall('sg_web_pack_entry', 'string', ['number', 'number', 'number', 'number', 'number', 'number'],
          [nameLength, raw.length - nameLength, flags, kind, size, local]).split('\t');
      },
      unpacked: (bytes) => sg._sg_web_pack_unpacked(bytes) === 1,
      keep: (bytes) => sg._sg_web_pack_keep(bytes),
      leftOut: (why, detail = '') => sg.ccall('sg_web_pack_left_out', null, ['number', 'string'], [why, String(detail)]),
      broken: (detail) => sg.ccall('sg_web_pack_broken', null, ['string'], [detail]),
      folders: () => lines(sg.ccall('sg_web_pack_folders', 'string', [], [])),
      told: () => lines(sg.ccall('sg_web_pack_told', 'string', [], [])).map((line) => line.split('\t')),
    };
  }
  // Why the page leaves out an entry it was to read (page_archive.cpp's PageWhy).
  const kDamaged = 0, kPastSize = 1, kShortSize = 2, kMethod = 3;
  const kFile = 0, kFolder = 1, kOther = 2;

  // What an entry is, as libarchive reads a zip: a folder where its name
  // ends with "/", and where a Unix zip made it, what its mode says.
  function kindOf(madeBy, external, rawName) {
    if (rawName[rawName.length - 1] === 0x2f) return kFolder;
    if (madeBy !== 3) return kFile;
    const type = (external >>> 16) & 0xf000;
    return type === 0x4000 ? kFolder : type === 0x8000 || type === 0 ? kFile : kOther;
  }

  class Stopped extends Error {}

  // The entry's bytes, inflated while they stay within `size` and every
  // chunk within the bound the rules count; throws { why, detail } where
  // they cannot be had, Stopped past the bound.
  async function inflate(data, size, rules) {
    const reader = new Blob([data]).stream().pipeThrough(new DecompressionStream('deflate-raw')).getReader();
    const out = new Uint8Array(size);
    let done = 0;
    for (;;) {
      let chunk;
      try {
        chunk = await reader.read();
      } catch (e) {
        throw { why: kDamaged, detail: e.message || 'not deflate data' };
      }
      if (chunk.done) break;
      if (!rules.unpacked(chunk.value.length)) {
        reader.cancel().catch(() => {});
        throw new Stopped();
      }
      if (done + chunk.value.length > size) {
        reader.cancel().catch(() => {});
        throw { why: kPastSize };
      }
      out.set(chunk.value, done);
      done += chunk.value.length;
    }
    if (done !== size) throw { why: kShortSize };
    return out;
  }

  // The data of an entry whose local header is at `local`; throws { why,
  // detail } or Stopped.
  async function dataOf(bytes, view, local, method, packed, size, crc, rules) {
    if (local + 30 > bytes.length || view.getUint32(local, true) !== 0x04034b50) throw { why: kDamaged, detail: 'no local header' };
    const start = local + 30 + view.getUint16(local + 26, true) + view.getUint16(local + 28, true);
    if (start + packed > bytes.length) throw { why: kDamaged, detail: 'cut short' };
    const stored = bytes.subarray(start, start + packed);
    if (method === 0 && !rules.unpacked(stored.length)) throw new Stopped();
    const data = method === 0 ? stored.slice() : await inflate(stored, size, rules);
    if (data.length !== size) throw { why: data.length > size ? kPastSize : kShortSize };
    if (crc32(data) !== crc) throw { why: kDamaged, detail: 'its check does not match' };
    return data;
  }

  // Resolves with { files: [{ path, bytes }], folders: [path], refused:
  // [{ name, why }] } (what it leaves out as the host tells it: the first
  // entries by name, then a count of the others under the name ''); rejects
  // with a message when it is no zip to read.
  async function read(bytes, sg) {
    const rules = rulesOf(sg);
    const refused = rules.open(bytes.length);
    if (refused) throw new Error(refused);
    const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    const tailAt = Math.max(0, bytes.length - kEndRoom);
    const found = endOf(bytes.subarray(tailAt));
    if (found < 0) throw new Error('not a zip that can be read (no central directory)');
    const end = tailAt + found;
    const count = view.getUint16(end + 10, true);
    let at = view.getUint32(end + 16, true);
    if (count === 0xffff || at === 0xffffffff) throw new Error('a zip64 archive, which the page does not read');

    const files = [];
    for (let i = 0; i < count; ++i) {
      if (at + 46 > bytes.length || view.getUint32(at, true) !== 0x02014b50) {
        rules.broken(`no central directory entry ${i + 1} where it should be`);
        break;
      }
      const madeBy = view.getUint8(at + 5), flags = view.getUint16(at + 8, true), method = view.getUint16(at + 10, true);
      const crc = view.getUint32(at + 16, true), packed = view.getUint32(at + 20, true);
      const size = view.getUint32(at + 24, true), local = view.getUint32(at + 42, true);
      const nameLength = view.getUint16(at + 28, true), extraLength = view.getUint16(at + 30, true);
      const external = view.getUint32(at + 38, true);
      if (at + 46 + nameLength + extraLength > bytes.length) {
        rules.broken(`central directory entry ${i + 1} cut short`);
        break;
      }
      const raw = bytes.subarray(at + 46, at + 46 + nameLength + extraLength);
      at += 46 + nameLength + extraLength + view.getUint16(at + 32, true);
      const kind = kindOf(madeBy, external, raw.subarray(0, nameLength));
      const [what, path] = rules.entry(raw, nameLength, flags, kind, size, local);
      if (what === 'stop') break;
      if (what !== 'data') continue;
      if (method !== 0 && method !== 8) { rules.leftOut(kMethod, method); continue; }
      try {
        const data = await dataOf(bytes, view, local, method, packed, size, crc, rules);
        rules.keep(data.length);
        files.push({ path, bytes: data });
      } catch (e) {
        if (e instanceof Stopped) break;
        rules.leftOut(e.why, e.detail);
      }
    }
    return { files, folders: rules.folders(), refused: rules.told().map(([name, why]) => ({ name, why })) };
  }

  // The files given, with every pack among them opened: its top folder's
  // files join the others (as File-like { name, size, arrayBuffer, packed:
  // the pack's name }),
  // its folders come as { pack, folders, files } to store beside them, and
  // what it leaves out (or a pack that cannot be read) as { name, why }, the
  // entry named with its pack.
  async function expand(list, sg) {
    const files = [], packs = [], refused = [];
    for (const file of list) {
      let head, tail;
      try {
        head = new Uint8Array(await file.slice(0, 4).arrayBuffer());
        tail = new Uint8Array(await file.slice(Math.max(0, file.size - kEndRoom)).arrayBuffer());
      } catch (e) {
        files.push(file);  // files.put says why it cannot be read
        continue;
      }
      if (!isZip(head, tail)) { files.push(file); continue; }
      let pack;
      try {
        const why = rulesOf(sg).open(file.size);
        if (why) throw new Error(why);
        pack = await read(new Uint8Array(await file.arrayBuffer()), sg);
      } catch (e) {
        refused.push({ name: file.name, why: e.message });
        continue;
      }
      const nested = [];
      for (const { path, bytes } of pack.files) {
        if (path.includes('/')) { nested.push({ path, bytes }); continue; }
        files.push({ name: path, size: bytes.length, arrayBuffer: async () => bytes.buffer, packed: file.name });
      }
      packs.push({ pack: file.name, folders: pack.folders, files: nested, count: pack.files.length });
      for (const { name, why } of pack.refused) refused.push({ name: name ? `${file.name}/${name}` : file.name, why });
    }
    return { files, packs, refused };
  }

  return { read, expand, isZip, crc32 };
})();
