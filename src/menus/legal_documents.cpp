/*
 * Returns the two legal documents as rich text, read from the assets with the build's contact
 * address and ad partner filled in. Both public getters go through Load, which hands the text to
 * Fill. Nothing is cached, so each call reads its file again.
 */
#include "menus/legal_documents.h"

#include <fstream>
#include <sstream>

#include "engine/log.h"
#include "engine/paths.h"

namespace menus {

std::string LegalDocuments::PrivacyPolicy() {
    return Load("Documents/privacy_policy", "Privacy Policy");
}

std::string LegalDocuments::TermsOfService() {
    return Load("Documents/terms_of_service", "Terms of Service");
}

std::string LegalDocuments::ContactEmail() {
    return BRAKMOOR_CONTACT_EMAIL;
}

std::string LegalDocuments::AdProvider() {
    return BRAKMOOR_AD_PROVIDER;
}

std::string LegalDocuments::Fill(std::string_view text, std::string_view contactEmail, std::string_view adProvider) {
    const std::pair<std::string_view, std::string_view> fields[] = {{"{contact_email}", contactEmail},
                                                                    {"{ad_provider}", adProvider}};
    std::string out(text);
    // The search resumes behind the inserted value, so a value that contains its own placeholder
    // can't loop forever. Fields are filled in order, so {ad_provider} inside a contact address
    // would be replaced too.
    for (const auto& [field, value] : fields)
        for (size_t at = out.find(field); at != std::string::npos; at = out.find(field, at + value.size()))
            out.replace(at, field.size(), value);
    return out;
}

// A missing file still leaves the player a way to read the document.
std::string LegalDocuments::Load(const char* name, const char* title) {
    std::ifstream file;
    if (auto path = engine::FindResource(name, {".txt"})) file.open(*path, std::ios::binary);
    if (!file) {
        engine::Log::Warn(std::string("document missing from the assets: ") + name);
        return "<b>" + std::string(title) + "</b>\nThis document could not be loaded. Email " + ContactEmail() +
               " for a copy.";
    }
    std::ostringstream text;
    // Copies the file in one go, line ends untouched because of the binary mode.
    text << file.rdbuf();
    return Fill(text.str(), ContactEmail(), AdProvider());
}

}  // namespace menus
