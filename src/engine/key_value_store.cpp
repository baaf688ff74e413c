/*
 * Holds settings in a map that is filled from a JSON file on construction and from then on read
 * and changed in memory only. Flush() turns the whole map back into JSON and replaces the file
 * through a temporary one beside it. Nothing flushes on destruction, so changes since the last
 * successful Flush() are lost with the object.
 */
#include "engine/key_value_store.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "engine/clock.h"
#include "engine/json.h"
#include "engine/log.h"
#include "engine/persist.h"

namespace engine {
namespace fs = std::filesystem;

KeyValueStore::KeyValueStore(fs::path file) : file_(std::move(file)) {
    if (!file_.empty()) Load();
}

void KeyValueStore::Load() {
    std::error_code ec;
    if (!fs::exists(file_, ec)) return;
    std::ifstream in(file_, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    // Without exceptions a syntax error gives a discarded value, for which is_object() is false,
    // so broken text, an empty file and a top-level array all take the path below.
    Json doc = Json::parse(text.str(), nullptr, /*allow_exceptions=*/false);
    if (in.bad() || !doc.is_object()) {
        // Keep the unreadable file for inspection and start afresh rather than refuse to run.
        fs::path aside = file_;
        aside += ".unreadable-" + std::to_string(UnixSeconds(SystemClock().Now()));
        fs::rename(file_, aside, ec);
        Log::Warn("settings store " + file_.string() + " is unreadable; moved aside to " + aside.string());
        if (!ec) movedAside_ = aside;
        return;
    }
    // Values of other types (true, 1.5, null, nested objects) are skipped, so the next Flush()
    // drops them from the file.
    for (auto& [key, value] : doc.items()) {
        if (value.is_string())
            values_[key] = value.get<std::string>();
        else if (value.is_number_integer())
            values_[key] = value.get<std::int64_t>();
    }
}

std::string KeyValueStore::GetString(std::string_view key, std::string_view fallback) const {
    auto it = values_.find(key);
    if (it == values_.end()) return std::string(fallback);
    if (auto* s = std::get_if<std::string>(&it->second)) return *s;
    return std::string(fallback);
}

std::int64_t KeyValueStore::GetInt(std::string_view key, std::int64_t fallback) const {
    auto it = values_.find(key);
    if (it == values_.end()) return fallback;
    // Types are not converted: a key holding the text "5" gives the fallback here.
    if (auto* i = std::get_if<std::int64_t>(&it->second)) return *i;
    return fallback;
}

void KeyValueStore::SetString(std::string_view key, std::string_view value) {
    values_.insert_or_assign(std::string(key), std::string(value));
}

void KeyValueStore::SetInt(std::string_view key, std::int64_t value) {
    values_.insert_or_assign(std::string(key), value);
}

bool KeyValueStore::HasKey(std::string_view key) const {
    return values_.find(key) != values_.end();
}

void KeyValueStore::DeleteKey(std::string_view key) {
    auto it = values_.find(key);
    if (it != values_.end()) values_.erase(it);
}

void KeyValueStore::DeleteAll() {
    values_.clear();
}

bool KeyValueStore::Flush() {
    if (file_.empty()) return true;
    Json doc = Json::object();
    // Not a structured binding: clang 14, which builds the fuzzers, cannot capture one.
    for (auto& entry : values_) std::visit([&](auto& v) { doc[entry.first] = v; }, entry.second);
    std::string text = DumpJson(doc, 1);

    std::error_code ec;
    fs::create_directories(file_.parent_path(), ec);
    fs::path temp = file_;
    temp += ".tmp";
    // Truncating clears what an interrupted write left behind; a newly created file is readable by
    // its owner only.
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    bool ok = fd >= 0;
    for (size_t done = 0; ok && done < text.size();) {
        // A write may take only part of the text: if 60 of 100 bytes go out, the next round asks
        // for the other 40.
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += static_cast<size_t>(n);
    }
    // The data must reach the disk before the rename, or a power cut could leave the store's name
    // on an incomplete file.
    ok = ok && ::fsync(fd) == 0;
    // Closes even after an earlier failure, so the descriptor does not leak.
    if (fd >= 0) ok = (::close(fd) == 0) && ok;
    ok = ok && ::rename(temp.c_str(), file_.c_str()) == 0;
    if (!ok) {
        Log::Warn("cannot write settings store " + file_.string() + ": " + std::strerror(errno));
        fs::remove(temp, ec);
        return false;
    }
    PersistFolder(file_.parent_path());
    return true;
}

}  // namespace engine
