#pragma once
#include <optional>
#include <string>

#include "progression/save_data.h"

namespace cli {

// The save a command was pointed at with --file or --save. Either a bare save record (the text the
// game stores under its key) or a whole settings store, whose save key is read; anything else is
// refused, so a wrong file never passes for a new level-1 save.
struct SaveFileRead {
    std::optional<progression::SaveData> save;
    // When there is no save: 1 the file cannot be read, 2 it holds no save (with a line on stderr).
    int status = 0;
};

// Reads `file` for `program` (the command's name in messages), sanitised as the game loads a save.
SaveFileRead ReadSaveFile(const std::string& program, const std::string& file);

}  // namespace cli
