#pragma once
// The rules an e-mail address for sign-in follows before it goes to the server.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace online {

// In characters, not bytes: an accented address may use more bytes than characters.
constexpr std::size_t EmailMaxLength = 120;

// Trimmed, lower-cased address, or nullopt with the reason in `why`.
std::optional<std::string> CleanEmail(std::string_view email, std::string& why);

}  // namespace online
