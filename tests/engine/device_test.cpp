/*
 * Tests the device id and the description of machine, language and region. DeviceIdFrom has two
 * paths: a machine id is hashed and nothing is stored, while without one a GUID kept in the given
 * folder makes the id repeatable. The locale functions are checked against tables of plain
 * strings. SystemLocale reads the environment, so its test changes variables of the whole process
 * and has to put them back.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "engine/device.h"
#include "engine/paths.h"
#include "support/test_folder.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {
// Each test gets its own folder, which must not exist until something is stored: the first test
// checks that it is still absent.
struct DeviceTest : ::testing::Test {
    test_support::TestFolder folder;
};
// 64 lowercase hex digits: a SHA-256 in hex. (No std::regex: GCC 12 warns inside it under the sanitizers.)
bool IsHex64(const std::string& text) {
    return text.size() == 64 && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}
}  // namespace

TEST_F(DeviceTest, IdIsAStableKeyedHashOfTheMachineIdNeverTheIdItself) {
    const std::string machine = "3d1219c7c4c5404aaa1f6d2a48adfda4";
    std::string id = DeviceIdFrom(machine, folder);
    EXPECT_TRUE(IsHex64(id)) << id;
    EXPECT_EQ(DeviceIdFrom(machine, folder), id);
    EXPECT_EQ(DeviceIdFrom(machine + "\n", folder), id);  // as the file holds it
    EXPECT_EQ(id.find(machine), std::string::npos);
    // The ids differ in the last digit alone, so the whole id has to enter the hash.
    EXPECT_NE(DeviceIdFrom("3d1219c7c4c5404aaa1f6d2a48adfda5", folder), id);
    EXPECT_FALSE(fs::exists(folder));  // a machine id needs nothing stored
}

TEST_F(DeviceTest, WithoutAMachineIdAStoredGuidKeepsTheIdStable) {
    std::string id = DeviceIdFrom("", folder);
    EXPECT_TRUE(IsHex64(id)) << id;
    // Blank text counts as no machine id, and this second call must find the GUID the first one
    // stored.
    EXPECT_EQ(DeviceIdFrom("  ", folder), id);
    int files = 0;
    for (auto& entry : fs::directory_iterator(folder)) {
        ++files;
        std::ifstream in(entry.path());
        std::string guid;
        in >> guid;
        // 32 hex digits and four hyphens.
        EXPECT_EQ(guid.size(), 36u);
    }
    EXPECT_EQ(files, 1);
    // With the stored GUID gone, the next call has to make a new one, so the id changes.
    fs::remove_all(folder);
    EXPECT_NE(DeviceIdFrom("", folder), id);  // a new machine, as far as anyone can tell
}

TEST(Device, ThisMachineHasAnIdThatIsNotItsMachineId) {
    std::string id = DeviceId();
    EXPECT_TRUE(IsHex64(id)) << id;
    EXPECT_EQ(DeviceId(), id);
    // Either file may be absent; the read then fails and the check is passed over.
    for (const char* file : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        std::ifstream in(file);
        std::string raw;
        if (in >> raw && !raw.empty()) {
            EXPECT_EQ(id.find(raw), std::string::npos);
        }
    }
}

TEST(Device, DescribesTheMachine) {
    EXPECT_FALSE(DeviceModel().empty());
    EXPECT_EQ(DeviceType(), "Desktop");
    EXPECT_FALSE(OperatingSystem().empty());
    EXPECT_FALSE(PlatformName().empty());
}

TEST(Device, LanguageIsTheEnglishNameOfTheLocalesLanguage) {
    // The encoding and the @ modifier don't affect the result. The country matters in the Chinese
    // rows, where CN and TW give different names, and a locale without a known language gives
    // "Unknown".
    const std::pair<const char*, const char*> table[] = {
        {"en_US.UTF-8", "English"},
        {"en_GB", "English"},
        {"de_DE.UTF-8@euro", "German"},
        {"fr_CA.utf8", "French"},
        {"pt_BR.UTF-8", "Portuguese"},
        {"nb_NO.UTF-8", "Norwegian"},
        {"zh_CN.UTF-8", "ChineseSimplified"},
        {"zh_TW.UTF-8", "ChineseTraditional"},
        {"ja_JP.eucJP", "Japanese"},
        {"es", "Spanish"},
        {"C", "Unknown"},
        {"C.UTF-8", "Unknown"},
        {"POSIX", "Unknown"},
        {"", "Unknown"},
        {"xx_YY.UTF-8", "Unknown"},
    };
    for (auto [locale, name] : table) EXPECT_EQ(LanguageFromLocale(locale), name) << locale;
}

TEST(Device, RegionIsTheLocalesCountryInUpperCase) {
    // The region is the part after the underscore, up to a dot or @. It may be digits, as in 419,
    // and is empty when the locale names no country.
    const std::pair<const char*, const char*> table[] = {
        {"en_US.UTF-8", "US"},   {"de_DE@euro", "DE"}, {"sr_RS@latin", "RS"},
        {"es_419.UTF-8", "419"}, {"pt_br", "BR"},      {"de", ""},
        {"C.UTF-8", ""},         {"POSIX", ""},        {"", ""},
    };
    for (auto [locale, region] : table) EXPECT_EQ(RegionFromLocale(locale), region) << locale;
}

TEST(Device, SystemLocaleFollowsThePosixOrder) {
    // A null entry marks a variable that was unset, which differs from one set to empty text. The
    // text itself is copied because setenv may invalidate what getenv returned, and the saved
    // pointers refer to those copies.
    const char* saved[3];
    const char* names[3] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    std::string copies[3];
    for (int i = 0; i < 3; ++i) {
        const char* v = std::getenv(names[i]);
        copies[i] = v ? v : "";
        saved[i] = v ? copies[i].c_str() : nullptr;
    }
    ::setenv("LANG", "de_DE.UTF-8", 1);
    ::setenv("LC_MESSAGES", "fr_FR.UTF-8", 1);
    ::setenv("LC_ALL", "", 1);
    // LC_ALL is set but empty, so it is passed over and LC_MESSAGES wins over LANG. Once LC_ALL
    // has a value, it wins over both.
    EXPECT_EQ(SystemLocale(), "fr_FR.UTF-8");
    EXPECT_EQ(SystemLanguage(), "French");
    EXPECT_EQ(RegionCode(), "FR");
    ::setenv("LC_ALL", "it_IT.UTF-8", 1);
    EXPECT_EQ(SystemLanguage(), "Italian");
    for (int i = 0; i < 3; ++i) {
        if (saved[i])
            ::setenv(names[i], saved[i], 1);
        else
            ::unsetenv(names[i]);
    }
}
