/*
 * Cleans a typed sign-in address and checks it rule by rule, stopping at the first one broken.
 */
#include "online/email_address.h"

#include "engine/text.h"
#include "engine/utf8.h"
#include "progression/save_data.h"

namespace online {

std::optional<std::string> CleanEmail(std::string_view email, std::string& why) {
    std::string address = engine::ToLowerInvariant(engine::Trim(email));
    why.clear();
    if (address.empty()) {
        why = "Enter your email address";
        return std::nullopt;
    }
    // Sanitizing must change nothing: broken UTF-8 is refused here, before its characters are
    // counted.
    if (engine::SanitizeUtf8(address) != address || !progression::SaveData::IsValidEmail(address) ||
        address.find("..") != std::string::npos) {
        why = "That email address does not look right";
        return std::nullopt;
    }
    if (engine::CodePointCount(address) > EmailMaxLength) {
        why = "That email address does not look right";
        return std::nullopt;
    }
    const std::string domain = address.substr(address.rfind('@') + 1);
    if (domain == "gmail.com" || domain == "googlemail.com") {
        why = "For a Gmail address, please use Sign in with Google";
        return std::nullopt;
    }
    return address;
}

}  // namespace online
