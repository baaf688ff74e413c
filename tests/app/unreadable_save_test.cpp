// A settings store or a saved record the game cannot read: the game starts afresh, but keeps a copy of
// what it could not read and says once, on screen, where it is.
#include <fstream>
#include <sstream>

#include "game_fixture.h"

namespace app_test {
namespace {

std::string ReadFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class UnreadableSaveTest : public GameTest {
  protected:
    void Prepare() override { std::ofstream(storeFile, std::ios::binary) << StoreText(); }
    virtual std::string StoreText() const = 0;

    // The copy the toast names holds `expected` word for word.
    void ExpectToldAndKept(const std::string& expected) {
        const std::string told = ToastText();
        const std::string lead = "Your saved progress could not be read, so the game starts afresh. A copy was kept at ";
        ASSERT_EQ(told.rfind(lead, 0), 0u) << told;
        const std::filesystem::path copy = told.substr(lead.size());
        EXPECT_EQ(copy.parent_path(), storeFile.parent_path());
        EXPECT_EQ(ReadFile(copy), expected);
        EXPECT_EQ(Save().level, 1);
    }
};

class CutStoreTest : public UnreadableSaveTest {
  protected:
    std::string StoreText() const override { return R"({"brakmoor_save_v1": "{\"level\":3,\"poi)"; }
};

TEST_F(CutStoreTest, TheWholeFileIsKeptAside) {
    ExpectToldAndKept(StoreText());
}

class CorruptSaveFieldTest : public UnreadableSaveTest {
  protected:
    static constexpr const char* SaveText = R"({"level":3,"points":350,"tot)";
    std::string StoreText() const override {
        return R"({"bm_device_id": "abc", "brakmoor_save_v1": "{\"level\":3,\"points\":350,\"tot"})";
    }
};

TEST_F(CorruptSaveFieldTest, TheSavedRecordIsCopiedBeforeTheFirstSaveReplacesIt) {
    Save().AddPoints(5);
    Save().Save();
    ExpectToldAndKept(SaveText);
}

}  // namespace
}  // namespace app_test
