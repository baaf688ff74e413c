#pragma once
// Commander names, shown on every board and in every lobby: what one may hold, and the key two names
// are told apart by when one is taken.
#include <string>

namespace server {

// The name trimmed of white space at both ends (any script's); empty when it is not acceptable: 1 to
// 20 characters, at least one letter, and nothing that draws nothing or rearranges the text around it
// (controls, format and default-ignorable characters, separators of lines and paragraphs, unassigned
// and private-use code points), by their Unicode properties.
std::string CleanName(const std::string& name);

// What a name is compared by for taking: white space runs as one space, mapped to its confusable
// skeleton (Unicode's confusables data, as ICU's spoof checker reads it) and case folded, so "Mallory",
// "MALLORY", "Ma11ory" and "Маllоrу" with Cyrillic letters share one key.
std::string NameKey(const std::string& name);

}  // namespace server
