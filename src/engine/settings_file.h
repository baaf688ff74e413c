#pragma once
#include <filesystem>

namespace engine {

// The file of the persistent key-value settings store in the data folder; the game and the tools
// open the same one, so a tool reads exactly what the game stored.
std::filesystem::path SettingsStoreFile();

}  // namespace engine
