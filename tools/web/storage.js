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

  var copying = false, again = false;
  Module.brakmoorPersisted = 0;  // copies finished: the tests wait on it
  Module.brakmoorPersist = function () {
    if (copying) {
      again = true;
      return;
    }
    copying = true;
    FS.syncfs(false, function (error) {
      copying = false;
      if (error) console.warn('the game data could not be stored in the browser: ' + error);
      else Module.brakmoorPersisted++;
      if (again) {
        again = false;
        Module.brakmoorPersist();
      }
    });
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
