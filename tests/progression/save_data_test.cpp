/*
 * Checks the save record from its stored JSON text to the bonuses computed from it. Load reads the
 * text under StorageKey, replaces missing or unusable values with defaults and brings the result
 * into range; Save writes the record back to the store it was loaded from. Tests that look at
 * stored results open a second store on the same file, so they see what reached the disk and not
 * what the first store holds in memory. Tests of pure calculations use a record without a store.
 */
#include <gtest/gtest.h>

#include <limits>

#include "engine/json.h"
#include "engine/key_value_store.h"
#include "engine/log.h"
#include "progression/save_data.h"
#include "temp_folder.h"

using namespace progression;
using engine::KeyValueStore;

namespace {

// Supplies stored text for the loading tests. The base class provides the folder and the store
// file, and repeated calls in one test overwrite the same key.
struct SaveDataTest : TempFolderTest {
    // Stores `text` under the save key on disk, then loads through a freshly opened store.
    SaveData LoadStored(const std::string& text) {
        {
            // The inner block ends the writing store before the reading one opens, and Flush has
            // put the text on disk by then, so Load depends on the file alone.
            KeyValueStore store(storeFile);
            store.SetString(SaveData::StorageKey, text);
            store.Flush();
        }
        KeyValueStore store(storeFile);
        return SaveData::Load(store);
    }
};

// The string constructor that repeats can take only a single char, and an accented letter is two
// bytes in UTF-8.
std::string Repeat(const std::string& text, int times) {
    std::string repeated;
    for (int i = 0; i < times; ++i) repeated += text;
    return repeated;
}

std::vector<int> Zeros(size_t n) {
    return std::vector<int>(n, 0);
}

}  // namespace

TEST_F(SaveDataTest, EmptyStoreGivesANewRecordAndWritesNothing) {
    KeyValueStore store(storeFile);
    SaveData save = SaveData::Load(store);
    EXPECT_EQ(save.level, 1);
    EXPECT_EQ(save.builderSlots, 1);
    EXPECT_TRUE(save.soundOn);
    EXPECT_EQ(save.sendPercent, 50);
    EXPECT_FALSE(save.onlineEnabled);
    // Adding the fields up checks five zero defaults in one line.
    EXPECT_EQ(save.points + save.totalPoints + save.coreSectorsHeld + save.speedLevel + save.heroMask, 0);
    EXPECT_EQ(save.heroShards, Zeros(12));
    EXPECT_EQ(save.banners, Zeros(8));
    EXPECT_EQ(save.relics, Zeros(12));
    EXPECT_EQ(save.heroExtra, Zeros(12));
    // Load must not store the defaults it hands out; the key appears only once something is saved.
    EXPECT_FALSE(store.HasKey(SaveData::StorageKey));
}

TEST_F(SaveDataTest, SavedTextHasOneKeyPerFieldInOrderAndLoadsBack) {
    KeyValueStore store(storeFile);
    SaveData save = SaveData::Load(store);
    save.level = 7;
    // One call raises both the points and the running total, which is why both are 40 after
    // loading.
    save.AddPoints(40);
    save.UnlockHero(Hero::Odo);
    save.relics[5] = 2;
    // The quotation marks have to be escaped in the JSON text and come back unchanged.
    save.playerName = "Ada \"Quill\"";
    save.soundOn = false;
    save.sendPercent = 75;
    save.Save();

    const char* keys[] = {"level",        "points",       "totalPoints",  "coreSectorsHeld", "speedLevel",
                          "builderSlots", "heroMask",     "heroShards",   "banners",         "relics",
                          "heroExtra",    "speedExtra",   "builderExtra", "playerName",      "email",
                          "googleEmail",  "signInMethod", "soundOn",      "lossStreak",      "sendPercent",
                          "onlineEnabled"};
    // Reads through a new store, so the text must already be in the file when Save returns.
    auto json = engine::Json::parse(KeyValueStore(storeFile).GetString(SaveData::StorageKey));
    // An assertion that ends the test, because the loop below indexes keys by the number of
    // entries found.
    ASSERT_EQ(json.size(), std::size(keys));
    size_t i = 0;
    for (const auto& [key, value] : json.items()) EXPECT_EQ(key, keys[i++]);

    KeyValueStore reopened(storeFile);
    SaveData loaded = SaveData::Load(reopened);
    EXPECT_EQ(loaded.ToJsonText(), save.ToJsonText());
    EXPECT_EQ(loaded.points, 40);
    EXPECT_EQ(loaded.totalPoints, 40);
    EXPECT_TRUE(loaded.HasHero(Hero::Odo));
    EXPECT_EQ(loaded.playerName, "Ada \"Quill\"");
}

// One damaged name must not cost the player the whole record, so saving replaces the bad bytes
// instead of failing; the level shows that the other fields survive.
TEST_F(SaveDataTest, AFieldWithBrokenUtf8IsStillSavedWithTheBytesReplaced) {
    KeyValueStore store(storeFile);
    SaveData save = SaveData::Load(store);
    // C3 starts a two-byte character whose second byte is absent. It comes back as EF BF BD, the
    // UTF-8 form of the replacement character U+FFFD.
    save.playerName = "Ada\xC3";  // cut off mid-character
    save.level = 3;
    save.Save();

    KeyValueStore reopened(storeFile);
    SaveData loaded = SaveData::Load(reopened);
    EXPECT_EQ(loaded.level, 3);
    EXPECT_EQ(loaded.playerName, "Ada\xEF\xBF\xBD");
}

TEST_F(SaveDataTest, MissingKeysKeepDefaultsAndWrongTypesCountAsMissing) {
    // Each wrong type affects its own field only: points is still read while the three others fall
    // back to their defaults.
    SaveData save = LoadStored(R"({"points":12,"soundOn":"yes","level":"three","relics":["x"]})");
    EXPECT_EQ(save.points, 12);
    EXPECT_TRUE(save.soundOn);
    EXPECT_EQ(save.level, 1);
    EXPECT_EQ(save.relics, Zeros(12));
    EXPECT_EQ(save.sendPercent, 50);
    EXPECT_EQ(save.builderSlots, 1);

    // Numbers a 32-bit field cannot hold count as missing too; fractions are cut.
    save = LoadStored(R"({"level":1e300,"points":3000000000,"totalPoints":-3000000000,"coreSectorsHeld":7.9,)"
                      R"("relics":[1,1e99],"banners":[1,2.5],"heroMask":2147483647})");
    EXPECT_EQ(save.level, 1);
    // 3000000000 is above 2147483647, the 32-bit maximum, so the field takes its default instead
    // of wrapping to a negative number.
    EXPECT_EQ(save.points, 0);
    EXPECT_EQ(save.totalPoints, 0);
    EXPECT_EQ(save.coreSectorsHeld, 7);
    // One entry that does not fit discards the whole array, the valid 1 in front of it included.
    EXPECT_EQ(save.relics, Zeros(12));
    // A fraction does fit once cut, so 2.5 becomes 2 and the array is kept and padded to eight
    // entries.
    EXPECT_EQ(save.banners, (std::vector<int>{1, 2, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(save.heroMask, 2147483647);
}

TEST_F(SaveDataTest, SendPercentSnapsToTheNearestQuarter) {
    // 37 / 25 = 1.48 rounds to 1.
    const std::pair<int, int> cases[] = {{0, 25},  {-40, 25}, {25, 25}, {37, 25},  {38, 50},
                                         {60, 50}, {62, 50},  {63, 75}, {88, 100}, {130, 100}};
    // The quarter is found by rounding and then held between 25 and 100: 62 / 25 = 2.48 gives 50
    // and 63 / 25 = 2.52 gives 75, while 0 is raised to 25 and 130 is lowered to 100.
    for (auto [stored, loaded] : cases) {
        EXPECT_EQ(LoadStored(R"({"sendPercent":)" + std::to_string(stored) + "}").sendPercent, loaded)
            << stored;
    }
}

// The ranges are: level from 1, loss streak 0 to 4, speed level 0 to 10, builder slots 1 to 3, and
// both extras from 0. The first round breaks one end of each range and the second round the other
// end where there is one.
TEST_F(SaveDataTest, SanitizeClampsEveryCheckedField) {
    SaveData save;
    save.level = -5;
    save.lossStreak = 9;
    save.speedLevel = 12;
    save.builderSlots = 0;
    save.speedExtra = -2;
    save.builderExtra = -1;
    save.points = -30;   // not checked
    save.heroMask = -1;  // not checked
    save.Sanitize();
    EXPECT_EQ(save.level, 1);
    EXPECT_EQ(save.lossStreak, 4);
    EXPECT_EQ(save.speedLevel, 10);
    EXPECT_EQ(save.builderSlots, 1);
    EXPECT_EQ(save.speedExtra, 0);
    EXPECT_EQ(save.builderExtra, 0);
    EXPECT_EQ(save.points, -30);
    EXPECT_EQ(save.heroMask, -1);

    save.lossStreak = -3;
    save.speedLevel = -1;
    save.builderSlots = 7;
    // Sanitize changes the record itself and returns a reference to it, not a corrected copy.
    EXPECT_EQ(&save.Sanitize(), &save);
    EXPECT_EQ(save.lossStreak, 0);
    EXPECT_EQ(save.speedLevel, 0);
    EXPECT_EQ(save.builderSlots, 3);
}

// Whatever the stored length, a loaded array has its fixed size, since other code indexes it by
// item number. Five banners are padded to eight, fourteen relics are cut to twelve, a negative
// count becomes 0, and null or an empty list gives zeros.
TEST_F(SaveDataTest, ArraysArePaddedCutAndCleared) {
    SaveData save = LoadStored(R"({"banners":[1,2,3,4,5],"relics":[0,-3,1,0,0,0,0,0,0,0,0,0,9,9],)"
                               R"("heroShards":null,"heroExtra":[]})");
    EXPECT_EQ(save.banners, (std::vector<int>{1, 2, 3, 4, 5, 0, 0, 0}));
    EXPECT_EQ(save.relics, (std::vector<int>{0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(save.heroShards, Zeros(12));
    EXPECT_EQ(save.heroExtra, Zeros(12));

    save = LoadStored(R"({"banners":[1,1,1,1,1,1,1,1,7,7]})");
    EXPECT_EQ(save.banners, (std::vector<int>(8, 1)));
}

TEST_F(SaveDataTest, NullTextsBecomeEmpty) {
    SaveData save = LoadStored(R"({"playerName":null,"email":null,"googleEmail":null,"signInMethod":null})");
    EXPECT_EQ(save.playerName, "");
    EXPECT_EQ(save.email, "");
    EXPECT_EQ(save.googleEmail, "");
    EXPECT_EQ(save.signInMethod, "");

    // Also when overwriting a record that had them.
    save.playerName = "Ada";
    save.signInMethod = "email";
    // Here null is a value that is present and clears the text. A key that is absent would leave
    // the old text alone.
    ASSERT_TRUE(save.OverwriteFromJson(R"({"playerName":null,"signInMethod":null})"));
    EXPECT_EQ(save.playerName, "");
    EXPECT_EQ(save.signInMethod, "");
}

TEST_F(SaveDataTest, UnreadableTextGivesANewRecordLogsAndStaysUntilTheNextSave) {
    auto logFile = folder / "log.txt";
    // Sends the log to a file in the test's folder so that the message can be read back.
    engine::Log::SetFile(logFile);
    engine::Log::SetQuiet(true);
    const std::string bad = R"({"level": 9, "points": )";
    SaveData save = LoadStored(bad);
    // The quiet setting belongs to the log as a whole, so it is switched back before the checks
    // and does not carry over to later tests.
    engine::Log::SetQuiet(false);
    // The text breaks off after a readable level of 9, yet nothing of it is used: the result
    // equals a new record.
    EXPECT_EQ(save.ToJsonText(), SaveData().ToJsonText());
    EXPECT_NE(ReadText(logFile).find("Save load failed: "), std::string::npos);
    EXPECT_NE(ReadText(logFile).find("parse error"), std::string::npos);  // the parser's own message

    KeyValueStore store(storeFile);
    SaveData loaded = SaveData::Load(store);
    // Loading leaves the unreadable text where it is, so it can still be recovered until a Save
    // replaces it.
    EXPECT_EQ(store.GetString(SaveData::StorageKey), bad);
    loaded.Save();
    EXPECT_EQ(KeyValueStore(storeFile).GetString(SaveData::StorageKey), SaveData().ToJsonText());
}

// These texts parse without error, so they test the check on the kind of the root value and not
// the parser's failure path.
TEST_F(SaveDataTest, JsonThatIsNotAnObjectGivesANewRecord) {
    for (const char* text : {"42", "null", "[1,2]", "\"level\""}) {
        EXPECT_EQ(LoadStored(text).ToJsonText(), SaveData().ToJsonText()) << text;
    }
}

TEST(SaveDataEmail, ValidationTable) {
    // The rows cover one @ with text before it, a dot in the domain, at least two letters after
    // the last dot and no spaces, not even at the end. The length rows add up as 64 + 1 + 185 + 4
    // = 254, the longest address accepted. With accented letters the same address takes 318 bytes
    // and must still pass.
    const std::pair<std::string, bool> cases[] = {
        {"ada@example.co", true},
        {"ada@mail.example.org", true},
        {"a.b+c@x.io", true},
        {"ada@example.c", false},
        {"ad a@example.com", false},
        {"@example.com", false},
        {"ada@@example.com", false},
        {"ada@ex@ample.com", false},
        {"ada@example", false},
        {"ada@example.com ", false},
        {"", false},
        {std::string(64, 'a') + "@" + std::string(185, 'b') + ".com", true},   // 254 characters
        {std::string(64, 'a') + "@" + std::string(186, 'b') + ".com", false},  // 255 characters
        // The limit counts characters, not the bytes of their UTF-8 form.
        {Repeat("\u00E9", 64) + "@" + std::string(185, 'b') + ".com", true},  // 254 characters
        {Repeat("\u00E9", 64) + "@" + std::string(186, 'b') + ".com", false},
    };
    for (const auto& [text, valid] : cases) EXPECT_EQ(SaveData::IsValidEmail(text), valid) << text;
}

TEST(SaveDataIdentity, NameAndRegistration) {
    SaveData save;
    EXPECT_FALSE(save.HasName());
    // Whitespace alone does not count as a name.
    save.playerName = " \t\n";
    EXPECT_FALSE(save.HasName());
    save.playerName = "Ada";
    EXPECT_TRUE(save.HasName());
    EXPECT_FALSE(save.IsRegistered());
    save.email = "ada@example.com";
    EXPECT_TRUE(save.IsRegistered());
    // Registration needs both a name and an email, so clearing the name ends it although the email
    // is still there.
    save.playerName = "";
    EXPECT_FALSE(save.IsRegistered());
}

TEST(SaveDataBonus, CountsEachItemOnceAndOnlyUnlockedHeroes) {
    SaveData save;
    save.banners[0] = 1;  // Linen Banner, Gold 0.05
    EXPECT_FLOAT_EQ(save.Bonus(Effect::Gold), 0.05f);
    // Owning five copies of a banner gives the same bonus as owning one.
    save.banners[0] = 5;
    EXPECT_FLOAT_EQ(save.Bonus(Effect::Gold), 0.05f);

    // Shards and extra copies give no bonus while the hero is locked. Unlocking then adds the
    // hero's 0.5 once, whatever the number of extras: 0.05 + 0.5 = 0.55.
    save.heroShards[static_cast<int>(Hero::Mira)] = 9;
    save.heroExtra[static_cast<int>(Hero::Mira)] = 2;
    EXPECT_FLOAT_EQ(save.Bonus(Effect::Gold), 0.05f);
    save.UnlockHero(Hero::Mira);
    EXPECT_FLOAT_EQ(save.Bonus(Effect::Gold), 0.55f);

    save.relics[2] = 1;   // Copper Coin, Gold 0.05
    save.banners[4] = 3;  // Gilded Banner, Gold 0.15
    // The sum is now 0.05 + 0.5 + 0.05 + 0.15; the three Gilded Banners count once.
    EXPECT_FLOAT_EQ(save.Bonus(Effect::Gold), 0.75f);
    EXPECT_FLOAT_EQ(save.Bonus(Effect::Attack), 0.0f);

    // Locking takes away only the hero's 0.5 and leaves 0.25, even though two extra copies remain
    // in the record.
    save.LockHero(Hero::Mira);
    EXPECT_FALSE(save.HasHero(Hero::Mira));
    EXPECT_FLOAT_EQ(save.Bonus(Effect::Gold), 0.25f);
}

TEST(SaveDataBonus, AHeroAloneGivesItsPerkAndNothingElse) {
    const struct {
        Hero hero;
        Effect effect;
        float amount;
    } cases[] = {{Hero::Mira, Effect::Gold, 0.5f}, {Hero::Bram, Effect::WallSpeed, 1.0f}};
    for (const auto& c : cases) {
        SaveData save;
        save.UnlockHero(c.hero);
        // Going through all effects, not just the expected one, shows that a perk does not leak
        // into another bonus.
        for (int e = 0; e < EffectCount; ++e) {
            auto effect = static_cast<Effect>(e);
            EXPECT_FLOAT_EQ(save.Bonus(effect), effect == c.effect ? c.amount : 0.0f) << EffectName(effect);
        }
    }
}

TEST(SaveDataBonus, SumsAcrossHeroesBannersAndRelicsUncapped) {
    SaveData save;
    save.UnlockHero(Hero::Kael);  // Attack 0.25
    save.banners[3] = 1;          // Crimson Banner 0.08
    save.banners[7] = 1;          // Dragon Banner 0.2
    save.relics[6] = 1;           // Silver Spear 0.1
    save.relics[10] = 1;          // Siege Ram 0.15
    // 0.25 + 0.08 + 0.2 + 0.1 + 0.15 = 0.78, with no upper limit applied to the sum.
    EXPECT_FLOAT_EQ(save.Bonus(Effect::Attack), 0.78f);
    save.UnlockHero(Hero::Odo);
    save.relics[7] = 1;
    // This effect is an amount of gold and not a fraction: 100 from the hero and 60 from the
    // relic.
    EXPECT_FLOAT_EQ(save.Bonus(Effect::StartGold), 160.0f);
    // Each hero has the bit of its enum value, 2 for Kael and 7 for Odo.
    EXPECT_EQ(save.heroMask, (1 << 2) | (1 << 7));
}

// After thousands of levels the sums reach the largest whole number a save holds and stay there, as
// the server's copy does, rather than turn negative.
TEST_F(SaveDataTest, PointsStopAtTheLargestWholeNumber) {
    KeyValueStore store(storeFile);
    SaveData save = SaveData::Load(store);
    // The two sums start at different distances from the maximum to show that each is capped by
    // itself: adding 50 carries points past it, while the total only comes within 50 of it.
    save.points = std::numeric_limits<int>::max() - 10;
    save.totalPoints = std::numeric_limits<int>::max() - 100;
    save.AddPoints(50);
    EXPECT_EQ(save.points, std::numeric_limits<int>::max());
    EXPECT_EQ(save.totalPoints, std::numeric_limits<int>::max() - 50);
    // The largest possible step on top of a full sum. Adding first and comparing afterwards would
    // overflow a signed int, which is undefined behaviour in C++.
    save.AddPoints(std::numeric_limits<int>::max());
    EXPECT_EQ(save.points, std::numeric_limits<int>::max());
    EXPECT_EQ(save.totalPoints, std::numeric_limits<int>::max());
}

TEST_F(SaveDataTest, ResetInPlaceOverwritesTheSameInstanceAndStoresIt) {
    KeyValueStore store(storeFile);
    SaveData save = SaveData::Load(store);
    save.level = 12;
    save.AddPoints(900);
    save.UnlockHero(Hero::Nyx);
    save.playerName = "Ada";
    save.soundOn = false;
    save.sendPercent = 100;
    SaveData* before = &save;

    // The object is overwritten rather than replaced, so references to it held elsewhere see the
    // new values. The sound setting and send share go back to their defaults as well.
    save.ResetInPlace();
    EXPECT_EQ(&save, before);
    EXPECT_EQ(save.ToJsonText(), SaveData().ToJsonText());
    // The reset stores its result itself; no separate Save is called.
    EXPECT_EQ(KeyValueStore(storeFile).GetString(SaveData::StorageKey), SaveData().ToJsonText());
}

// This reset differs from ResetInPlace in two fields only: the sound setting and the send share
// outlive it. Sign-in data and the online switch are cleared like the progress, and the result is
// stored at once.
TEST_F(SaveDataTest, ResetKeepingPreferencesKeepsSoundAndSendShare) {
    KeyValueStore store(storeFile);
    SaveData save = SaveData::Load(store);
    save.level = 12;
    save.email = "ada@example.com";
    save.onlineEnabled = true;
    save.soundOn = false;
    save.sendPercent = 100;

    save.ResetKeepingPreferences();
    EXPECT_EQ(save.level, 1);
    EXPECT_EQ(save.email, "");
    EXPECT_FALSE(save.onlineEnabled);
    EXPECT_FALSE(save.soundOn);
    EXPECT_EQ(save.sendPercent, 100);
    KeyValueStore reopened(storeFile);
    EXPECT_EQ(SaveData::Load(reopened).ToJsonText(), save.ToJsonText());
}

TEST(SaveDataOverwrite, PresentFieldsReplaceAbsentOnesStayAndResultIsSanitised) {
    SaveData save;
    save.level = 5;
    save.playerName = "Ada";
    save.soundOn = false;
    // The text names four fields, and the others must keep their values. The new ones pass through
    // the same checks as on loading: 70 / 25 = 2.8 rounds to 75, and the single banner is padded
    // to eight entries.
    ASSERT_TRUE(save.OverwriteFromJson(R"({"points":300,"totalPoints":800,"banners":[1],"sendPercent":70})"));
    EXPECT_EQ(save.level, 5);
    EXPECT_EQ(save.playerName, "Ada");
    EXPECT_FALSE(save.soundOn);
    EXPECT_EQ(save.points, 300);
    EXPECT_EQ(save.totalPoints, 800);
    EXPECT_EQ(save.banners, (std::vector<int>{1, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(save.sendPercent, 75);

    // A rejected text must leave the record exactly as it was. Both ways to fail are tried: text
    // that does not parse, and valid JSON that is not an object.
    std::string before = save.ToJsonText();
    EXPECT_FALSE(save.OverwriteFromJson("not json"));
    EXPECT_FALSE(save.OverwriteFromJson("[]"));
    EXPECT_EQ(save.ToJsonText(), before);
}
