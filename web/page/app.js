'use strict';
// The page as an installed app: its service worker (served pages only; a
// page opened from the disk has none), and files handed to it by the
// system (the manifest's file handlers) through the launch queue.
window.Scrollglass = window.Scrollglass || {};
Scrollglass.app = (() => {
  function registerWorker() {
    if (!('serviceWorker' in navigator) || !/^https?:$/.test(location.protocol)) return;
    navigator.serviceWorker.register('sw.js').catch(() => { /* the page works without it */ });
  }

  // launched(files): files the system opened with the app.
  function attach({ launched }) {
    registerWorker();
    if (!('launchQueue' in window)) return;
    window.launchQueue.setConsumer(async (params) => {
      if (!params || !params.files || !params.files.length) return;
      const files = [];
      for (const handle of params.files) {
        try {
          if (handle.kind === 'file') files.push(await handle.getFile());
        } catch (e) { /* gone since the launch */ }
      }
      if (files.length) launched(files);
    });
  }

  return { attach };
})();
