#pragma once
#include <filesystem>

namespace engine {

// Makes what was just renamed into `folder` outlive the program: on a desktop the folder itself is
// synced, so the rename survives a power loss; in a browser, whose files live in memory, the folder is
// copied to the page's persistent storage (IndexedDB) soon after.
void PersistFolder(const std::filesystem::path& folder);

}  // namespace engine
