#pragma once
#include <filesystem>
#include <optional>
#include <string>

namespace engine {

// The user data folder: $BRAKMOOR_DATA_DIR, else $XDG_DATA_HOME/brakmoor, else ~/.local/share/brakmoor.
std::filesystem::path DataFolder();
// The assets folder: $BRAKMOOR_ASSETS, else assets/ beside the executable, in the install prefix
// (../share/brakmoor/assets) or in the source tree the program was built from.
std::filesystem::path AssetsFolder();
// A resource by name without extension ("Sfx/gunshot"), with the first extension that exists.
std::optional<std::filesystem::path> FindResource(const std::string& name,
                                                  std::initializer_list<const char*> extensions);

}  // namespace engine
