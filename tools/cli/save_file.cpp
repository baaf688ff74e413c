/*
 * Reads a save from a JSON file in one of two forms: a settings store, which keeps the record as
 * text under SaveData::StorageKey, or the bare record. The store is tried first, and a file with
 * that key is not tried again as a bare record. A failure prints one line and returns no save,
 * with status 1 for an unreadable file and 2 for unsuitable content.
 */
#include "save_file.h"

#include <fstream>
#include <iostream>
#include <sstream>
#include <string_view>

#include "engine/json.h"

namespace cli {
namespace {

using progression::SaveData;

// The save record's own keys: a bare record holds at least one of them.
bool HasASaveKey(const engine::Json& object) {
    // Taken from a default-made record, so the keys follow ToJson without a second list to
    // maintain.
    static const engine::Json fresh = SaveData().ToJson();
    for (const auto& [key, value] : fresh.items())
        if (object.contains(key)) return true;
    return false;
}

// The one-line refusal.
SaveFileRead Refuse(const std::string& program, const std::string& file, const std::string& why) {
    std::cerr << program << ": " << file << " " << why << "\n";
    return {std::nullopt, 2};
}

// A bare record's text, or none when the text is not one.
std::optional<SaveData> ReadRecord(std::string_view text) {
    std::optional<engine::Json> object = engine::ParseObject(text);
    // An object with none of the save's keys, such as {}, is turned away before FromText sees it.
    if (!object || !HasASaveKey(*object)) return std::nullopt;
    return SaveData::FromText(text);
}

}  // namespace

SaveFileRead ReadSaveFile(const std::string& program, const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    // An empty file marks only the text stream as failed, not the file, so it goes on and is
    // refused as not JSON.
    if (in) text << in.rdbuf();
    if (!in || in.bad()) {
        std::cerr << program << ": cannot read " << file << "\n";
        return {std::nullopt, 1};
    }
    const std::string content = text.str();
    const engine::Json doc = engine::Json::parse(content, nullptr, /*allow_exceptions=*/false);
    if (doc.is_discarded())
        return Refuse(program, file, "is not JSON, so neither a save record nor a settings store");
    if (!doc.is_object())
        return Refuse(program, file, "is neither a save record nor a settings store (not a JSON object)");

    if (auto stored = doc.find(SaveData::StorageKey); stored != doc.end()) {
        // The record must be a string of JSON inside the store; a nested object is refused.
        std::optional<SaveData> save =
            stored->is_string() ? ReadRecord(stored->get<std::string>()) : std::nullopt;
        if (!save)
            return Refuse(
                program, file,
                std::string("is a settings store whose ") + SaveData::StorageKey + " holds no save record");
        return {std::move(save), 0};
    }
    if (std::optional<SaveData> save = ReadRecord(content)) return {std::move(save), 0};
    return Refuse(program, file,
                  std::string("is neither a save record nor a settings store: none of the save's keys, no ") +
                      SaveData::StorageKey);
}

}  // namespace cli
