'use strict';
// Art files from the page (picker or drop) into the machine's DOS: files of
// the in-memory file system, in the directory the machine's DOS has as its
// current one. What the page holds is bounded: the first 255 files in the
// order DOS lists them (the viewer's file table holds no more), none larger
// than 64 MB, and 128 MB in all; the others are not read at all, and each is
// named with the reason.
window.Scrollglass = window.Scrollglass || {};
Scrollglass.files = (() => {
  const limits = { files: 255, bytes: 64 * 1024 * 1024, total: 128 * 1024 * 1024 };
  const kMaxNamed = 3;  // names spelled out in one message

  function megabytes(n) { return (n / (1024 * 1024)).toFixed(1) + ' MB'; }

  // The first few names, then how many more.
  function some(names) {
    const shown = names.slice(0, kMaxNamed).join(', ');
    return names.length > kMaxNamed ? `${shown} and ${names.length - kMaxNamed} more` : shown;
  }
  // "1 file", "3 files".
  const counted = (n) => `${n} file${n === 1 ? '' : 's'}`;

  // DOS hides a file whose name begins with a dot: a file given to the page
  // is stored with a "_" for each leading dot instead. A file of a pack
  // keeps its name, hidden as sg hides it.
  const stored = (file) => file.packed ? file.name : file.name.replace(/^\.+/, (dots) => '_'.repeat(dots.length));

  // The files given, by the names they are stored under: each source has a
  // size and an arrayBuffer(), as a File has. A later file of a name wins.
  function intake(files) {
    const given = new Map(), renamed = [], refused = [];
    for (const file of files) {
      const name = stored(file);
      if (given.has(name)) refused.push({ name, why: 'given again: the later one is kept' });
      else if (name !== file.name) renamed.push(`${file.name} as ${name}`);
      given.set(name, file);
    }
    return { given, renamed, refused };
  }

  // Why a file of `size` bytes is not held, with `count` files and `total`
  // bytes held before it; '' when it is.
  function refusal(size, count, total) {
    if (count >= limits.files) return `past the first ${limits.files} files, all the viewer takes`;
    if (size > limits.bytes) return `larger than ${megabytes(limits.bytes)}`;
    if (total + size > limits.total) return `past the ${megabytes(limits.total)} the page holds in all`;
    return '';
  }

  // Everything in the directory removed, folders of a pack too.
  function clear(fs, directory) {
    for (const name of fs.readdir(directory)) {
      if (name === '.' || name === '..') continue;
      const path = directory + '/' + name;
      if (fs.isDir(fs.stat(path).mode)) {
        clear(fs, path);
        fs.rmdir(path);
      } else {
        fs.unlink(path);
      }
    }
  }

  // The folders of packs ({ pack, folders, files: [{ path, bytes }] }, as
  // Scrollglass.zip.expand gives them) stored in the directory as DOS
  // subdirectories; resolves with the messages for the user.
  function putFolders(fs, directory, packs) {
    const messages = [];
    for (const { pack, folders, files } of packs) {
      const made = [];
      for (const folder of folders) {
        try {
          fs.mkdir(directory + '/' + folder);
          if (!folder.includes('/')) made.push(folder);
        } catch (e) { /* a folder that a file of the top already names */ }
      }
      let stored = 0;
      for (const { path, bytes } of files) {
        try {
          fs.writeFile(directory + '/' + path, bytes);
          ++stored;
        } catch (e) { /* its folder could not be made */ }
      }
      if (made.length) messages.push(`${pack}: ${stored} more files in its folders ${some(made)}, DOS subdirectories (a pattern such as ${made[0].toUpperCase()}\\*.* shows them).`);
    }
    return messages;
  }

  // Empties the directory and writes the files there. Resolves with the
  // messages for the user, the files held ([host name, DOS name], in DOS's
  // order) and those left out ({ name, why, size }).
  async function put(fs, directory, files, dosNames) {
    clear(fs, directory);
    const { given, renamed, refused } = intake(files);
    // Empty files first, so that DOS tells the order before anything is read.
    for (const name of given.keys()) {
      try {
        fs.writeFile(directory + '/' + name, new Uint8Array(0));
      } catch (e) {
        refused.push({ name, why: 'a name the file system cannot hold' });
        given.delete(name);
      }
    }
    const held = [];
    let total = 0;
    for (const [host, dos] of dosNames(directory)) {
      const file = given.get(host);
      given.delete(host);
      let why = refusal(file.size, held.length, total);
      if (!why) {
        try {
          const bytes = new Uint8Array(await file.arrayBuffer());
          fs.writeFile(directory + '/' + host, bytes);
          total += bytes.length;
          held.push([host, dos, bytes.length]);
          continue;
        } catch (e) {
          why = 'not readable (a folder, or a file gone meanwhile)';
        }
      }
      fs.unlink(directory + '/' + host);
      refused.push({ name: host, why, size: file.size });
    }
    for (const name of given.keys()) {  // stored, but not a file DOS shows
      fs.unlink(directory + '/' + name);
      refused.push({ name, why: 'not a file DOS can show' });
    }
    const messages = [];
    if (renamed.length) messages.push(`Names beginning with a dot, which DOS would hide, stored as: ${some(renamed)}.`);
    // One message a reason.
    const reasons = new Map();
    for (const { name, why, size } of refused) {
      if (!reasons.has(why)) reasons.set(why, []);
      reasons.get(why).push(size > limits.bytes ? `${name} (${megabytes(size)})` : name);
    }
    for (const [why, names] of reasons) messages.push(`Left out, ${why}: ${some(names)}.`);
    const empty = held.filter(([, , size]) => size === 0).map(([host]) => host);
    if (empty.length) messages.push(`Empty: ${some(empty)}.`);
    return { messages, held: held.map(([host, dos]) => [host, dos]), refused };
  }

  return { put, putFolders, intake, limits, some, counted };
})();
