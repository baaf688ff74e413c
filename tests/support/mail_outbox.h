#pragma once
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/regex.h"

namespace test_support {

// The sign-in code of the newest mail a test server wrote into its outbox folder (empty when none):
// read as a player reads it from the message.
inline std::string LastMailedCode(const std::filesystem::path& outbox) {
    std::filesystem::path newest;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(outbox, ec))
        if (newest.empty() || entry.path().filename() > newest.filename()) newest = entry.path();
    std::ifstream in(newest);
    std::stringstream text;
    text << in.rdbuf();
    std::smatch match;
    std::string mail = text.str();
    return std::regex_search(mail, match, std::regex("code is ([0-9]{6})")) ? match[1].str() : "";
}

}  // namespace test_support
