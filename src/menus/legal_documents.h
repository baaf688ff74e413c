#pragma once
#include <string>
#include <string_view>

namespace menus {

// The privacy policy and the terms of service: rich-text files under the assets' Documents folder, with
// the studio's contact address and the ad partner's name filled in from the build's settings.
class LegalDocuments {
  public:
    static std::string PrivacyPolicy();
    static std::string TermsOfService();
    // The contact address the delete messages name, and the ad partner the consent question and the
    // sign-in notice name.
    static std::string ContactEmail();
    static std::string AdProvider();

    // A document's text with every {contact_email} and {ad_provider} replaced.
    static std::string Fill(std::string_view text, std::string_view contactEmail, std::string_view adProvider);

  private:
    static std::string Load(const char* name, const char* title);
};

}  // namespace menus
