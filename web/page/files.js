'use strict';
// Art files from the page (picker or drop) into the machine's DOS: files of
// the in-memory file system, in the directory the machine's DOS has as its
// current one. DOS lists them sorted by name, with an 8.3 alias for a name
// that is not a DOS name, as it does on the host.
window.Scrollglass = window.Scrollglass || {};
Scrollglass.files = (() => {
  const kMaxFiles = 255;  // the viewer's file table
  const kMaxBytes = 64 * 1024 * 1024;
  const kMaxNamed = 3;    // names spelled out in one message

  function megabytes(n) { return (n / (1024 * 1024)).toFixed(1) + ' MB'; }

  function some(names) {
    const shown = names.slice(0, kMaxNamed).join(', ');
    return names.length > kMaxNamed ? `${shown} and ${names.length - kMaxNamed} more` : shown;
  }

  // Empties the directory and writes the files there; resolves with the
  // messages for the user and the number of files DOS now holds.
  async function put(fs, directory, files, dosNames) {
    for (const name of fs.readdir(directory))
      if (name !== '.' && name !== '..') fs.unlink(directory + '/' + name);
    const messages = [], tooLarge = [], unreadable = [], twice = [], empty = [];
    const written = new Set();
    for (const file of files) {
      if (file.size > kMaxBytes) { tooLarge.push(`${file.name} (${megabytes(file.size)})`); continue; }
      let bytes;
      try {
        bytes = new Uint8Array(await file.arrayBuffer());
      } catch (e) {
        unreadable.push(file.name);  // a folder, or a file gone meanwhile
        continue;
      }
      try {
        fs.writeFile(directory + '/' + file.name, bytes);
      } catch (e) {
        unreadable.push(file.name);  // a name the file system cannot hold
        continue;
      }
      if (written.has(file.name)) twice.push(file.name);
      written.add(file.name);
      if (bytes.length === 0) empty.push(file.name);
    }
    if (tooLarge.length) messages.push(`Left out, larger than ${megabytes(kMaxBytes)}: ${some(tooLarge)}.`);
    if (unreadable.length) messages.push(`Left out, not readable or not storable as files: ${some(unreadable)}.`);
    if (twice.length) messages.push(`Given twice, the last one kept: ${some(twice)}.`);
    if (empty.length) messages.push(`Empty: ${some(empty)}.`);
    const listed = dosNames(directory);
    const aliased = listed.filter(([host, dos]) => host.toUpperCase() !== dos).map(([host, dos]) => `${host} as ${dos}`);
    if (aliased.length) messages.push(`Not DOS names, known to DOS by their aliases: ${some(aliased)}.`);
    if (listed.length > kMaxFiles)
      messages.push(`${listed.length} files: the viewer takes the first ${kMaxFiles} by name, ` +
        `up to ${listed[kMaxFiles - 1][1]}; the other ${listed.length - kMaxFiles} are left out.`);
    return { messages, count: listed.length };
  }

  return { put };
})();
