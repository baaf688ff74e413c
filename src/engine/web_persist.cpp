#include <emscripten.h>

#include "engine/persist.h"

namespace engine {

// The page mounted the data folder on IndexedDB before the game started (tools/web/storage.js). A copy
// is under way at most once: a write during one asks for another when it ends, so the last one lands.
void PersistFolder(const std::filesystem::path&) {
    EM_ASM({
        if (typeof Module.brakmoorPersist === 'function') Module.brakmoorPersist();
    });
}

}  // namespace engine
