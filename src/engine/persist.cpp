/*
 * Syncs a directory through a briefly held read-only descriptor; failures go unreported.
 */
#include "engine/persist.h"

#include <fcntl.h>
#include <unistd.h>

namespace engine {

void PersistFolder(const std::filesystem::path& folder) {
    // A bare file name has an empty parent path, meaning the current folder.
    int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

}  // namespace engine
