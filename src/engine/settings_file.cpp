/*
 * Joins the data folder and a fixed name on each call.
 */
#include "engine/settings_file.h"

#include "engine/paths.h"

namespace engine {

std::filesystem::path SettingsStoreFile() {
    return DataFolder() / "settings.json";
}

}  // namespace engine
