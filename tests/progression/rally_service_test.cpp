/*
 * Checks the limits on Rally Calls: ten a day, with 180 seconds between two uses. The service
 * works from three keys in the store, for the day, the count and the last use, and takes the time
 * from a clock that the tests move by hand. TryUse is the step that writes; the queries only read.
 */
#include <gtest/gtest.h>

#include "engine/clock.h"
#include "engine/key_value_store.h"
#include "progression/rally_service.h"
#include "temp_folder.h"

using namespace progression;
using engine::KeyValueStore;

namespace {

constexpr std::int64_t Noon = 1772712000;  // 2026-03-05T12:00:00Z

struct RallyTest : TempFolderTest {
    engine::FixedClock clock{engine::TimePoint(std::chrono::seconds(Noon))};
    KeyValueStore store{storeFile};
    // The service is given the store and the clock, so it must be declared after them: members are
    // built from top to bottom.
    RallyService rally{store, clock};

    // Uses the allowance `times` times, each past the cooldown.
    void UseSpaced(int times) {
        for (int i = 0; i < times; ++i) {
            // A failed ASSERT leaves only this helper, and the calling test goes on.
            ASSERT_TRUE(rally.TryUse()) << i;
            clock.Advance(std::chrono::seconds(RallyService::CooldownSeconds));
        }
    }
};

}  // namespace

TEST_F(RallyTest, FirstUseEverIsAllowedAndStartsTheCooldown) {
    EXPECT_EQ(rally.UsedToday(), 0);
    EXPECT_EQ(rally.LeftToday(), 10);
    EXPECT_EQ(rally.SecondsToWait(), 0);
    EXPECT_EQ(rally.WhyNot(), std::nullopt);

    ASSERT_TRUE(rally.TryUse());
    EXPECT_EQ(rally.UsedToday(), 1);
    EXPECT_EQ(rally.LeftToday(), 9);
    EXPECT_EQ(rally.SecondsToWait(), 180);

    // The allowance was flushed to disk in the three keys.
    KeyValueStore reopened(storeFile);
    EXPECT_EQ(reopened.GetString("bm_rally_day"), "2026-03-05");
    EXPECT_EQ(reopened.GetInt("bm_rally_count"), 1);
    // The last use is kept as text in Unix seconds, unlike the count, which is an integer.
    EXPECT_EQ(reopened.GetString("bm_rally_last"), std::to_string(Noon));
}

TEST_F(RallyTest, CooldownEndsAfterThreeMinutes) {
    ASSERT_TRUE(rally.TryUse());
    // At 179 of 180 seconds one is left and the refused try is not counted. At exactly 180 the
    // next use is allowed.
    clock.Advance(std::chrono::seconds(179));
    EXPECT_EQ(rally.WhyNot(), "Rally Call is ready again in 0:01");
    EXPECT_FALSE(rally.TryUse());
    EXPECT_EQ(rally.UsedToday(), 1);
    clock.Advance(std::chrono::seconds(1));
    EXPECT_EQ(rally.WhyNot(), std::nullopt);
    EXPECT_TRUE(rally.TryUse());
    EXPECT_EQ(rally.UsedToday(), 2);
}

TEST_F(RallyTest, DailyLimitHoldsUntilTheNextLocalDate) {
    // Ten spaced uses take 30 minutes from noon, so the date stays the same and the last cooldown
    // has run out. Only the daily limit can refuse now.
    UseSpaced(10);
    EXPECT_EQ(rally.SecondsToWait(), 0);
    EXPECT_EQ(rally.LeftToday(), 0);
    EXPECT_EQ(rally.WhyNot(), "You have used all 10 Rally Calls today. More tomorrow!");
    EXPECT_FALSE(rally.TryUse());
    EXPECT_EQ(KeyValueStore(storeFile).GetInt("bm_rally_count"), 10);

    // Twelve hours after noon is midnight, the first second of the new date. The stored count
    // belongs to the old day and reads as 0.
    clock.SetUnix(Noon + 12 * 3600);  // the next day
    EXPECT_EQ(rally.UsedToday(), 0);
    EXPECT_TRUE(rally.TryUse());
    EXPECT_EQ(rally.UsedToday(), 1);
}

TEST_F(RallyTest, TheDayIsTheLocalCalendarDate) {
    // 23:30 UTC is already the next day two hours east of Greenwich.
    clock.SetUnix(Noon + 11 * 3600 + 30 * 60);
    clock.SetOffsetMinutes(120);
    ASSERT_TRUE(rally.TryUse());
    EXPECT_EQ(store.GetString("bm_rally_day"), "2026-03-06");
    // The local date falls back to the day before the stored one. The count applies only when both
    // dates are equal, so it reads as 0 here too.
    clock.SetOffsetMinutes(0);
    EXPECT_EQ(rally.UsedToday(), 0);
}

TEST_F(RallyTest, ClockMovedBackDoesNotLockRallyCallOut) {
    ASSERT_TRUE(rally.TryUse());
    // The last use now lies an hour ahead, and counting from it would give a wait of 3600 + 180
    // seconds.
    clock.SetUnix(Noon - 3600);
    EXPECT_EQ(rally.SecondsToWait(), 0);
    EXPECT_EQ(rally.WhyNot(), std::nullopt);
}

TEST_F(RallyTest, UnreadableOrWildStoredTimesWaitNothing) {
    // The long row of nines does not fit in 64 bits, and subtracting the smallest 64-bit value
    // from the current time would overflow.
    for (const char* last :
         {"", "soon", "12x", "99999999999999999999", "-9223372036854775808", "9223372036854775807"}) {
        store.SetString("bm_rally_last", last);
        EXPECT_EQ(rally.SecondsToWait(), 0) << last;
    }
    store.SetInt("bm_rally_last", Noon);  // an integer where a text belongs reads as missing
    EXPECT_EQ(rally.SecondsToWait(), 0);
}

TEST_F(RallyTest, ReadingNeverWrites) {
    // The results are dropped because only side effects matter here: neither a key nor the file
    // may appear.
    rally.UsedToday();
    rally.LeftToday();
    rally.SecondsToWait();
    rally.WhyNot();
    EXPECT_FALSE(store.HasKey("bm_rally_day"));
    EXPECT_FALSE(std::filesystem::exists(storeFile));
}

TEST(RallyClock, MinutesAndTwoDigitSeconds) {
    const std::pair<std::int64_t, const char*> cases[] = {
        {125, "2:05"}, {59, "0:59"}, {0, "0:00"}, {180, "3:00"}, {600, "10:00"}};
    for (auto [seconds, text] : cases) EXPECT_EQ(RallyService::Clock(seconds), text);
}
