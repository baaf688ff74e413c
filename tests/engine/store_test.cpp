/*
 * Checks a key-value store through its file: values set in one store must be read back by another
 * opened on the same path. The fixture gives each test a folder and a file path in it. Changes
 * stay in memory until Flush, so the tests flush before they reopen. Two tests put a broken file
 * or a blocked path in the way, to see the store start afresh or report failure.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/key_value_store.h"
#include "engine/log.h"
#include "support/test_folder.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {
struct StoreTest : ::testing::Test {
    test_support::TestFolder folder;
    fs::path file = folder / "settings.json";
};
}  // namespace

TEST_F(StoreTest, RoundTripsTextsAndIntegersAcrossReopen) {
    {
        // The inner scope destroys this store before the next one opens, so the values below must
        // come from the file.
        KeyValueStore store(file);
        store.SetString("name", "Ada \"the\" Commander \xE2\x80\xA2");
        store.SetInt("count", -42);
        store.SetInt("big", 1LL << 40);
        ASSERT_TRUE(store.Flush());
    }
    KeyValueStore store(file);
    EXPECT_EQ(store.GetString("name"), "Ada \"the\" Commander \xE2\x80\xA2");
    EXPECT_EQ(store.GetInt("count"), -42);
    EXPECT_EQ(store.GetInt("big"), 1LL << 40);
    EXPECT_EQ(store.GetString("missing", "fallback"), "fallback");
    EXPECT_EQ(store.GetInt("name", 7), 7);  // a text read as an integer gives the fallback
    EXPECT_FALSE(store.HasKey("missing"));
}

TEST_F(StoreTest, BrokenUtf8InAValueStillFlushes) {
    KeyValueStore store(file);
    // The byte FF cannot occur in UTF-8; it comes back as U+FFFD, the three bytes EF BF BD.
    store.SetString("model", "Desk\xFF");
    store.SetInt("kept", 5);
    ASSERT_TRUE(store.Flush());
    KeyValueStore reopened(file);
    EXPECT_EQ(reopened.GetString("model"), "Desk\xEF\xBF\xBD");
    EXPECT_EQ(reopened.GetInt("kept"), 5);
}

TEST_F(StoreTest, NothingReachesDiskBeforeFlushAndDeleteIsStoredToo) {
    KeyValueStore store(file);
    store.SetString("a", "1");
    EXPECT_FALSE(fs::exists(file));
    ASSERT_TRUE(store.Flush());
    store.DeleteKey("a");
    ASSERT_TRUE(store.Flush());
    EXPECT_FALSE(KeyValueStore(file).HasKey("a"));
}

TEST_F(StoreTest, FlushLeavesNoTemporaryFileBehind) {
    KeyValueStore store(file);
    store.SetString("k", "v");
    ASSERT_TRUE(store.Flush());
    EXPECT_FALSE(fs::exists(fs::path(file).concat(".tmp")));
}

TEST_F(StoreTest, LeftoverTemporaryFromACrashDoesNotReplaceTheStore) {
    {
        KeyValueStore store(file);
        store.SetString("kept", "yes");
        ASSERT_TRUE(store.Flush());
    }
    // The unnamed stream closes at the end of this statement, so the cut text is in the file
    // before the store opens.
    std::ofstream(fs::path(file).concat(".tmp")) << "{\"kept\": \"half-writ";  // a flush cut short
    KeyValueStore store(file);
    EXPECT_EQ(store.GetString("kept"), "yes");
}

TEST_F(StoreTest, UnreadableFileIsMovedAsideAndAFreshStoreBegins) {
    Log::SetQuiet(true);
    fs::create_directories(folder);
    std::ofstream(file) << "this is not json";
    KeyValueStore store(file);
    Log::SetQuiet(false);
    EXPECT_FALSE(store.HasKey("anything"));
    EXPECT_FALSE(fs::exists(file));
    int aside = 0;
    for (auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().find("unreadable") != std::string::npos) ++aside;
    EXPECT_EQ(aside, 1);
    store.SetInt("fresh", 1);
    ASSERT_TRUE(store.Flush());
    EXPECT_EQ(KeyValueStore(file).GetInt("fresh"), 1);
}

TEST_F(StoreTest, FlushIntoAnUnwritableFolderReportsFailure) {
    Log::SetQuiet(true);
    fs::create_directories(folder);
    // A regular file stands where the parent folder would be, so the flush fails whatever rights
    // the user has.
    std::ofstream(folder / "blocker") << "a file where a folder should be";
    KeyValueStore store(folder / "blocker" / "settings.json");
    store.SetInt("x", 1);
    // EXPECT rather than ASSERT, because a failure here must not skip the line that turns the
    // static log switch back.
    EXPECT_FALSE(store.Flush());
    Log::SetQuiet(false);
}
