// The privacy policy and the terms as the game loads them from its assets.
#include <gtest/gtest.h>

#include <string>

#include "engine/regex.h"
#include "menus/legal_documents.h"

namespace {

using menus::LegalDocuments;

// Checks the order while counting: headings 1, 2, 4 fail at the third, where the count is 3, and
// the count still goes on.
int NumberedSections(const std::string& text) {
    // The match takes the newlines on both sides, so a heading directly under another would be
    // missed.
    const std::regex heading(R"(\n<b>(\d+)\. [^<]+</b>\n)");
    int count = 0;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), heading); it != std::sregex_iterator(); ++it)
        EXPECT_EQ(std::stoi((*it)[1]), ++count) << "sections out of order";
    return count;
}

TEST(LegalDocuments, BothLoadWithTheirSectionsAndTheBuildsNamesFilledIn) {
    struct Case {
        std::string text;
        int sections;
        const char* title;
    } cases[] = {
        {LegalDocuments::PrivacyPolicy(), 12, "<b>Brakmoor Privacy Policy</b>\nEffective "},
        {LegalDocuments::TermsOfService(), 9, "<b>Brakmoor Terms of Service</b>\nEffective "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        // A backward search from position 0 can match only there, which makes this a prefix test.
        EXPECT_EQ(c.text.rfind(c.title, 0), 0u);
        EXPECT_EQ(NumberedSections(c.text), c.sections);
        EXPECT_NE(c.text.find(LegalDocuments::ContactEmail()), std::string::npos);
        EXPECT_NE(c.text.find(LegalDocuments::AdProvider()), std::string::npos);
        EXPECT_EQ(c.text.find('{'), std::string::npos) << "a field left unfilled";
    }
}

TEST(LegalDocuments, FillReplacesEveryFieldAndLeavesTheRestAlone) {
    // The provider's value itself holds a field, which must come out as it went in: inserted text
    // is not filled again. An unknown field stays too.
    EXPECT_EQ(LegalDocuments::Fill("{contact_email} or {contact_email}; ads by {ad_provider}; {other}",
                                   "help@example.org", "Ads {ad_provider} Inc"),
              "help@example.org or help@example.org; ads by Ads {ad_provider} Inc; {other}");
}

}  // namespace
