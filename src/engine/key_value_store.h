#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <variant>

namespace engine {

// The persistent settings store: texts and integers by key. Reads its file once when opened;
// Flush() writes the whole store atomically, so a crash mid-write never loses what was stored.
class KeyValueStore {
  public:
    // An empty path gives a store that lives in memory only (Flush succeeds and writes nothing).
    explicit KeyValueStore(std::filesystem::path file = {});

    std::string GetString(std::string_view key, std::string_view fallback = "") const;
    std::int64_t GetInt(std::string_view key, std::int64_t fallback = 0) const;
    void SetString(std::string_view key, std::string_view value);
    void SetInt(std::string_view key, std::int64_t value);
    bool HasKey(std::string_view key) const;
    void DeleteKey(std::string_view key);
    void DeleteAll();

    // Writes to a temporary file, syncs it and renames it over the store; false (and a warning) on failure.
    bool Flush();

    const std::filesystem::path& File() const { return file_; }
    // Where an unreadable store file was moved when it was opened (empty when it was read).
    const std::filesystem::path& MovedAside() const { return movedAside_; }

  private:
    void Load();

    using Value = std::variant<std::string, std::int64_t>;
    std::filesystem::path file_;
    std::filesystem::path movedAside_;
    std::map<std::string, Value, std::less<>> values_;
};

}  // namespace engine
