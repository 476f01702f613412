'use strict';
// The files of the last visit, kept in the browser's own storage
// (IndexedDB, this page's alone) as they were given: art files and packs,
// within the page's bounds (none larger than an archive may be, 128 MB in
// all), so that a reload can offer them back. Nothing leaves the browser.
window.Scrollglass = window.Scrollglass || {};
Scrollglass.kept = (() => {
  const kDatabase = 'scrollglass', kStore = 'visit', kKey = 'files';

  function open() {
    return new Promise((resolve, reject) => {
      const request = indexedDB.open(kDatabase, 1);
      request.onupgradeneeded = () => request.result.createObjectStore(kStore);
      request.onsuccess = () => resolve(request.result);
      request.onerror = () => reject(request.error);
    });
  }

  // One transaction on the store: job(store) makes the request whose result resolves.
  async function transact(mode, job) {
    const db = await open();
    try {
      return await new Promise((resolve, reject) => {
        const transaction = db.transaction(kStore, mode);
        const request = job(transaction.objectStore(kStore));
        transaction.oncomplete = () => resolve(request.result);
        transaction.onerror = () => reject(transaction.error);
        transaction.onabort = () => reject(transaction.error);
      });
    } finally {
      db.close();
    }
  }

  // The files to keep of those given (File-likes with a name, a size and
  // arrayBuffer()): in order, while they stay within the bounds.
  function within(files) {
    const { limits } = Scrollglass.files;  // the page's own bounds
    const kept = [];
    let total = 0;
    for (const file of files) {
      if (file.size > limits.bytes || total + file.size > limits.total) continue;
      total += file.size;
      kept.push(file);
    }
    return kept;
  }

  // Keeps these files in place of those kept before; resolves with how
  // many were kept (0 where the browser gives the page no storage).
  async function save(files) {
    try {
      const records = [];
      for (const file of within(files))
        records.push({ name: file.name, type: file.type || '', lastModified: file.lastModified || 0,
          bytes: new Uint8Array(await file.arrayBuffer()) });
      await transact('readwrite', (store) => store.put(records, kKey));
      return records.length;
    } catch (e) {
      return 0;
    }
  }

  // The files kept, as File objects; none where nothing is kept or the
  // storage cannot be read.
  async function load() {
    try {
      const records = await transact('readonly', (store) => store.get(kKey));
      if (!Array.isArray(records)) return [];
      return records.filter((r) => r && typeof r.name === 'string' && r.bytes instanceof Uint8Array)
        .map((r) => new File([r.bytes], r.name, { type: r.type, lastModified: r.lastModified }));
    } catch (e) {
      return [];
    }
  }

  async function forget() {
    try {
      await transact('readwrite', (store) => store.delete(kKey));
    } catch (e) { /* nothing kept */ }
  }

  return { save, load, forget };
})();
