/*
 * Finds the program's folders and resource files by trying candidates in a fixed order and taking
 * the first that fits. FindResource builds on AssetsFolder, which looks beside the executable.
 * Nothing is cached, so each call reads the environment and the file system again.
 */
#include "engine/paths.h"

#include <unistd.h>

#include <cstdlib>

namespace engine {
namespace fs = std::filesystem;

namespace {
fs::path ExecutableFolder() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::current_path(ec) : exe.parent_path();
}
}  // namespace

fs::path DataFolder() {
    // A variable that is set but empty counts as unset, here and in the checks below.
    if (const char* dir = std::getenv("BRAKMOOR_DATA_DIR"); dir && *dir) return dir;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return fs::path(xdg) / "brakmoor";
    if (const char* home = std::getenv("HOME"); home && *home)
        return fs::path(home) / ".local/share/brakmoor";
    return fs::current_path() / ".brakmoor";
}

fs::path AssetsFolder() {
    if (const char* dir = std::getenv("BRAKMOOR_ASSETS"); dir && *dir) return dir;
    std::error_code ec;
    fs::path exe = ExecutableFolder();
    for (fs::path candidate :
         {exe / "assets", exe / "../share/brakmoor/assets", fs::path(BRAKMOOR_SOURCE_ASSETS)})
        if (fs::is_directory(candidate, ec)) return candidate;
    // Returned without being known to exist; FindResource then simply finds no file in it.
    return exe / "assets";
}

std::optional<fs::path> FindResource(const std::string& name, std::initializer_list<const char*> extensions) {
    std::error_code ec;
    fs::path base = AssetsFolder() / name;
    for (const char* ext : extensions) {
        fs::path candidate = base;
        // += joins without a separator, so the extension must bring its own dot. The order of the
        // list decides when several files exist.
        candidate += ext;
        if (fs::is_regular_file(candidate, ec)) return candidate;
    }
    return std::nullopt;
}

}  // namespace engine
