/*
 * Escapes and shortens outside text for log lines, and tests node names, both byte by byte and
 * without keeping state.
 */
#include "server/core/log_text.h"

#include <cctype>
#include <cstdio>

namespace server {

std::string LogText(std::string_view text, std::size_t limit) {
    std::string out;
    for (char c : text.substr(0, limit)) {
        auto byte = static_cast<unsigned char>(c);
        // Escaping the backslash too keeps a literal "\x0A" in the text, written as "\x5Cx0A",
        // distinct from an escaped LF.
        if (byte < 0x20 || byte == 0x7F || c == '\\') {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    if (text.size() > limit) out += "...";
    return out;
}

bool IsNodeName(std::string_view name) {
    if (name.empty() || name.size() > 64) return false;
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '_') return false;
    return true;
}

}  // namespace server
