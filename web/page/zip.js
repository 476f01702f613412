'use strict';
// An art pack (a zip) read in the page: its entries from the central
// directory, stored ones as they are and deflated ones through the browser's
// own DecompressionStream('deflate-raw'), each checked against its size and
// CRC-32. Entries that cannot be served are left out, each named with the
// reason, and the rest of the pack is kept; the bounds are the machine's
// for a pack on the host (README, "Art packs"). Nothing is written anywhere
// but into the result.
window.Scrollglass = window.Scrollglass || {};
Scrollglass.zip = (() => {
  const MB = 1024 * 1024;
  const limits = { archive: 64 * MB, file: 16 * MB, total: 64 * MB, entries: 4096 };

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

  // A zip begins with a local header, or is an empty one's end record.
  function isZip(head) {
    return head.length >= 4 && head[0] === 0x50 && head[1] === 0x4b &&
      ((head[2] === 3 && head[3] === 4) || (head[2] === 5 && head[3] === 6));
  }

  // The name as a message shows it: control characters as "?".
  const shown = (raw) => raw.replace(/[\x00-\x1f\x7f]/g, '?') || '(no name)';

  // The parts of an entry's path, or why it cannot be one inside the pack.
  function parts(raw) {
    if (/^[/\\]/.test(raw)) return { why: 'an absolute name' };
    if (raw.includes(':')) return { why: 'a name with a drive letter or a colon' };
    if (/[\x00-\x1f\x7f]/.test(raw)) return { why: 'control characters in its name' };
    const list = raw.split(/[/\\]/).filter((p) => p && p !== '.');
    if (list.includes('..')) return { why: 'a name that leads out of the archive ("..")' };
    if (!list.length) return { why: 'no name' };
    return { list };
  }

  // The entry's bytes, inflated while they stay within `size`; throws with why not.
  async function inflate(data, size) {
    const reader = new Blob([data]).stream().pipeThrough(new DecompressionStream('deflate-raw')).getReader();
    const out = new Uint8Array(size);
    let done = 0;
    for (;;) {
      let chunk;
      try {
        chunk = await reader.read();
      } catch (e) {
        throw new Error(`damaged (${e.message || 'not deflate data'})`);
      }
      if (chunk.done) break;
      if (done + chunk.value.length > size) {
        reader.cancel().catch(() => {});
        throw new Error('unpacks to more than its stated size');
      }
      out.set(chunk.value, done);
      done += chunk.value.length;
    }
    if (done !== size) throw new Error('damaged (shorter than its stated size)');
    return out;
  }

  const utf8 = new TextDecoder('utf-8');
  const latin1 = new TextDecoder('latin1');

  // Resolves with { files: [{ path, bytes }], folders: [path], refused:
  // [{ name, why }] }; rejects with a message when it is no zip to read.
  async function read(bytes) {
    if (bytes.length > limits.archive) throw new Error(`larger than ${limits.archive / MB} MB, more than an archive may be`);
    const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    // The end record: within the last 64 KB and 22 bytes (its comment's room).
    let end = -1;
    for (let at = bytes.length - 22; at >= Math.max(0, bytes.length - 22 - 65535); --at)
      if (view.getUint32(at, true) === 0x06054b50) { end = at; break; }
    if (end < 0) throw new Error('not a zip that can be read (no central directory)');
    const count = view.getUint16(end + 10, true);
    let at = view.getUint32(end + 16, true);
    if (count === 0xffff || at === 0xffffffff) throw new Error('a zip64 archive, which the page does not read');

    const files = [], folders = new Set(), refused = [], kept = new Map();
    let total = 0;
    const refuse = (name, why) => refused.push({ name: shown(name), why });
    for (let i = 0; i < count; ++i) {
      if (at + 46 > bytes.length || view.getUint32(at, true) !== 0x02014b50) {
        refuse(`entry ${i + 1}`, 'the archive is damaged here; the rest is left out');
        break;
      }
      const flags = view.getUint16(at + 8, true), method = view.getUint16(at + 10, true);
      const crc = view.getUint32(at + 16, true), packed = view.getUint32(at + 20, true);
      const size = view.getUint32(at + 24, true), local = view.getUint32(at + 42, true);
      const nameLength = view.getUint16(at + 28, true);
      const rawName = bytes.subarray(at + 46, at + 46 + nameLength);
      const name = (flags & 0x800 ? utf8 : latin1).decode(rawName);
      at += 46 + nameLength + view.getUint16(at + 30, true) + view.getUint16(at + 32, true);
      if (i === limits.entries) {
        refuse(name, `more than ${limits.entries} entries; it and those after it are left out`);
        break;
      }
      const path = parts(name);
      if (path.why) { refuse(name, `${path.why}; left out`); continue; }
      const joined = path.list.join('/');
      const within = path.list.slice(0, -1).map((_, k) => path.list.slice(0, k + 1).join('/'));
      if (/[/\\]$/.test(name)) { for (const f of [...within, joined]) folders.add(f); continue; }
      if (flags & 1) { refuse(name, 'encrypted; left out'); continue; }
      if (method !== 0 && method !== 8) { refuse(name, `packed by method ${method}, which the page does not read; left out`); continue; }
      if (size > limits.file) { refuse(name, `larger than ${limits.file / MB} MB unpacked; left out`); continue; }
      if (total + size > limits.total) { refuse(name, `over the ${limits.total / MB} MB that the files of an archive may take; left out`); continue; }
      if (kept.has(joined) || folders.has(joined)) { refuse(name, 'given twice; the first one is kept'); continue; }
      const clash = within.find((f) => kept.has(f));
      if (clash) { refuse(name, `its folder ${clash} is a file of the archive; left out`); continue; }
      let data;
      try {
        if (local + 30 > bytes.length || view.getUint32(local, true) !== 0x04034b50) throw new Error('damaged (no local header)');
        const start = local + 30 + view.getUint16(local + 26, true) + view.getUint16(local + 28, true);
        if (start + packed > bytes.length) throw new Error('damaged (cut short)');
        const stored = bytes.subarray(start, start + packed);
        data = method === 0 ? stored.slice() : await inflate(stored, size);
        if (data.length !== size || crc32(data) !== crc) throw new Error('damaged (its check does not match)');
      } catch (e) {
        refuse(name, `${e.message}; left out`);
        continue;
      }
      total += size;
      for (const f of within) folders.add(f);
      kept.set(joined, true);
      files.push({ path: joined, bytes: data });
    }
    return { files, folders: [...folders].sort(), refused };
  }

  // The files given, with every pack among them opened: its top folder's
  // files join the others (as File-like { name, size, arrayBuffer }), its
  // folders come as { pack, folders, files } to store beside them, and what
  // it leaves out (or a pack that cannot be read) as { name, why }, the
  // entry named with its pack.
  async function expand(list) {
    const files = [], packs = [], refused = [];
    for (const file of list) {
      let head;
      try {
        head = new Uint8Array(await file.slice(0, 4).arrayBuffer());
      } catch (e) {
        files.push(file);  // files.put says why it cannot be read
        continue;
      }
      if (!isZip(head)) { files.push(file); continue; }
      let pack;
      try {
        if (file.size > limits.archive) throw new Error(`larger than ${limits.archive / MB} MB, more than an archive may be`);
        pack = await read(new Uint8Array(await file.arrayBuffer()));
      } catch (e) {
        refused.push({ name: file.name, why: e.message });
        continue;
      }
      const nested = [];
      for (const { path, bytes } of pack.files) {
        if (path.includes('/')) { nested.push({ path, bytes }); continue; }
        files.push({ name: path, size: bytes.length, arrayBuffer: async () => bytes.buffer });
      }
      packs.push({ pack: file.name, folders: pack.folders, files: nested, count: pack.files.length });
      for (const { name, why } of pack.refused) refused.push({ name: `${file.name}/${name}`, why });
    }
    return { files, packs, refused };
  }

  return { read, expand, isZip, limits };
})();
