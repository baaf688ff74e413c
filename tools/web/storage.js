// Runs before the game's main(): the game's data folder lives in the page's IndexedDB, so a reload or a
// closed tab keeps the settings store. The files are read back before main() starts; each write of the
// store asks for a copy back (Module.brakmoorPersist, called by the engine), and so does the page going
// away or hidden.
Module.preRun = Module.preRun || [];
Module.preRun.push(function () {
  var folder = '/data';
  ENV.BRAKMOOR_DATA_DIR = folder;
  FS.mkdir(folder);
  FS.mount(IDBFS, {}, folder);

  // Each request is numbered; a copy covers every request made before it began, and another follows
  // when more came in meanwhile. Module.brakmoorPersistedUpTo is the last request a finished copy
  // covers: whoever wrote a file knows it is kept once that reaches Module.brakmoorPersistRequests.
  var copying = false;
  Module.brakmoorPersistRequests = 0;
  Module.brakmoorPersistedUpTo = 0;
  function copy() {
    copying = true;
    var upTo = Module.brakmoorPersistRequests;
    FS.syncfs(false, function (error) {
      copying = false;
      if (error) console.warn('the game data could not be stored in the browser: ' + error);
      else Module.brakmoorPersistedUpTo = upTo;
      if (Module.brakmoorPersistRequests > upTo) copy();
    });
  }
  Module.brakmoorPersist = function () {
    Module.brakmoorPersistRequests++;
    if (!copying) copy();
  };
  addEventListener('pagehide', Module.brakmoorPersist);
  document.addEventListener('visibilitychange', function () {
    if (document.visibilityState === 'hidden') Module.brakmoorPersist();
  });

  addRunDependency('brakmoor-data');
  FS.syncfs(true, function (error) {
    if (error) console.warn('the stored game data could not be read: ' + error);
    // The log is written to all session long; only this session's is kept.
    try { FS.unlink(folder + '/brakmoor.log'); } catch (e) {}
    removeRunDependency('brakmoor-data');
  });
});
