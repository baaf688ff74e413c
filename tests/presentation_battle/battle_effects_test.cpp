/*
 * Feeds single battle outcomes to BattleEffects and checks which pictures and sounds come out, in
 * which order. BattleEffects writes to an output interface, so a recorder stands in for the screen
 * and speaker, turning each call into a line of text that can be compared exactly. The clock is
 * handed in as a function, which lets one test hold time still while it goes through a table of
 * outcomes, and the other move time by hand to check how close together attack sounds may come.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "battle/recording_battle_view.h"
#include "presentation/battle/battle_effects.h"

namespace presentation_test {
namespace {

using battle::Outcome;
using battle::Owner;
using presentation::BattleEffects;
using presentation::Sfx;
using Kind = Outcome::Kind;

std::string Number(float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

// Writes down every effect and sound as one line.
class RecordingOutput : public BattleEffects::Output {
  public:
    // In the order the calls came, so comparing the whole list checks order as well as content.
    std::vector<std::string> Lines;

    void FloatText(engine::Vec2 pos, const std::string& text, engine::Color color, int size) override {
        Lines.push_back("FloatText " + text + " " + std::to_string(size) + " " + battle::HexText(color) +
                        " @" + Number(pos.x) + "," + Number(pos.y));
    }
    // The position is left unnamed and out of the line, here and in Shockwave, so these tests
    // don't check where either appears. Only floating texts record their place.
    void Burst(engine::Vec2, engine::Color color, int count, float spread) override {
        Lines.push_back("Burst " + std::to_string(count) + " " + Number(spread) + " " +
                        battle::HexText(color));
    }
    void Shockwave(engine::Vec2, engine::Color color, float size) override {
        Lines.push_back("Shockwave " + Number(size) + " " + battle::HexText(color));
    }
    void Pop(const battle::Sector& sector, float from, float duration) override {
        Lines.push_back("Pop " + std::to_string(sector.Id) + " " + Number(from) + " " + Number(duration));
    }
    void PlaySound(Sfx::Kind kind, float volume) override {
        // Indexed by the enum's value, so the names must stand in the order of Sfx::Kind. A kind
        // added there needs its name here at the same place, or the lookup gives the wrong name or
        // reads past the end.
        static const char* Names[] = {"Tap",     "Send",  "Capture", "Lose",        "Coin",
                                      "Victory", "Build", "Gunshot", "FromDistance"};
        Lines.push_back(std::string("Sound ") + Names[static_cast<int>(kind)] + " " + Number(volume));
    }
};

battle::Sector SectorAt(int id, engine::Vec2 pos) {
    battle::Sector sector;
    sector.Id = id;
    sector.Pos = pos;
    return sector;
}

// Each row is one outcome and the complete list of lines it must cause: a missing, extra or
// reordered effect fails, and an empty list demands silence. Rows that leave out the last owner
// are expected to play as the player's side, in blue where that side's colour is used.
TEST(BattleEffectsTest, EachOutcomeHasItsEffectsAndSound) {
    // The outcomes hold a pointer to this sector, so it has to outlive the table. Its position
    // shows up in the text lines: most float at 100,200, while points appear at 100,240, 40 units
    // away in y.
    const battle::Sector s = SectorAt(1, {100, 200});
    const std::string blue = "#5B8BD9", red = "#D9706A";  // the player's and the Crimson Legion's
    const struct {
        const char* what;
        Outcome outcome;
        std::vector<std::string> lines;
    } table[] = {
        {"the battle begins", {Kind::Begun, &s}, {"Shockwave 260 " + blue}},
        {"a side plays in its own colour",
         {Kind::Begun, &s, Owner::Neutral, Owner::Neutral, Owner::Red},
         {"Shockwave 260 " + red}},
        {"the player captures",
         {Kind::Captured, &s, Owner::Player, Owner::Neutral},
         {"Shockwave 260 " + blue, "Burst 12 110 " + blue, "Sound Capture 0.45"}},
        {"the player loses a sector",
         {Kind::Captured, &s, Owner::Red, Owner::Player},
         {"Shockwave 260 " + red, "Burst 12 110 " + red, "Sound Lose 0.4"}},
        {"two other sides fight",
         {Kind::Captured, &s, Owner::Red, Owner::Orange},
         {"Shockwave 260 " + red, "Burst 12 110 " + red}},
        {"the player's attack breaks",
         {Kind::Held, &s, Owner::Player, Owner::Neutral},
         {"Pop 1 0.9 0.25", "Sound Lose 0.25"}},
        {"the player holds",
         {Kind::Held, &s, Owner::Red, Owner::Player},
         {"Pop 1 0.9 0.25", "FloatText Defended! 36 #6BBF84 @100,200"}},
        {"another side holds", {Kind::Held, &s, Owner::Red, Owner::Neutral}, {"Pop 1 0.9 0.25"}},
        {"points",
         {Kind::PointsEarned, &s, Owner::Player, Owner::Neutral, Owner::Player, 5},
         {"FloatText +5 pts 38 #E3A857 @100,240"}},
        {"walls begun",
         {Kind::WallsStarted, &s, Owner::Player},
         {"Sound Build 0.5", "FloatText Building walls 34 #F2C66D @100,200"}},
        {"the player's walls done",
         {Kind::WallsBuilt, &s, Owner::Player},
         {"Burst 10 80 #F2C66D", "Sound Build 0.5"}},
        {"another side's walls done", {Kind::WallsBuilt, &s, Owner::Red}, {"Burst 10 80 #F2C66D"}},
        {"taxes",
         {Kind::TaxCollected, &s, Owner::Player},
         {"FloatText +tax 30 #F2C66D @100,200", "Sound Coin 0.2"}},
        {"a Rally Call",
         {Kind::Rallied, &s, Owner::Player, Owner::Neutral, Owner::Player, 42},
         {"Burst 16 110 " + blue, "FloatText +42 troops 44 " + blue + " @100,200", "Sound Capture 0.5"}},
        {"a send", {Kind::Sent, &s, Owner::Player}, {"Sound Send 0.35"}},
        {"a tap", {Kind::Tapped, &s}, {"Sound Tap 0.3"}},
        {"another side attacks the player",
         {Kind::Attacked, &s, Owner::Red, Owner::Player},
         {"Sound Gunshot 0.9"}},
        {"another side attacks neutral land",
         {Kind::Attacked, &s, Owner::Red, Owner::Neutral},
         {"Sound Gunshot 0.9"}},
        {"the player attacks", {Kind::Attacked, &s, Owner::Player, Owner::Red}, {"Sound FromDistance 1"}},
        {"the player attacks neutral land", {Kind::Attacked, &s, Owner::Player, Owner::Neutral}, {}},
        {"victory", {Kind::Won}, {"Sound Victory 0.6"}},
        {"defeat", {Kind::Lost}, {"Sound Lose 0.6"}},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.what);
        RecordingOutput output;
        // New for each row, because the attack sounds remember when they last played. With the
        // clock fixed at 10, a shared object would let one attack row silence the next.
        BattleEffects effects(output, [] { return 10.0; });
        effects.Show(row.outcome);
        EXPECT_EQ(output.Lines, row.lines);
    }
}

// Enemy shots and own shots each have their own wait, 0.25 s and 0.12 s. The clock is captured by
// reference, so each assignment to now is what the effects see at the next attack.
TEST(BattleEffectsTest, AttackSoundsAreThrottledInRealTime) {
    RecordingOutput output;
    double now = 10;
    BattleEffects effects(output, [&now] { return now; });
    const battle::Sector mine = SectorAt(0, {}), theirs = SectorAt(1, {}), neutral = SectorAt(2, {});
    auto attack = [&](const battle::Sector& on, Owner by, Owner against) {
        effects.Show({Kind::Attacked, &on, by, against});
    };
    auto count = [&](const std::string& line) {
        return std::count(output.Lines.begin(), output.Lines.end(), line);
    };

    attack(mine, Owner::Red, Owner::Player);
    now = 10.2;
    attack(mine, Owner::Red, Owner::Player);
    EXPECT_EQ(count("Sound Gunshot 0.9"), 1) << "a second enemy shot within 0.25 s is silent";
    // 0.3 s after the shot that sounded but only 0.1 s after the silenced one. That it sounds
    // shows that a silenced enemy shot does not start the wait again.
    now = 10.3;
    attack(mine, Owner::Red, Owner::Player);
    EXPECT_EQ(count("Sound Gunshot 0.9"), 2);

    // Still at 10.3, the moment of the last enemy shot: the own shot is heard all the same, since
    // the two waits are separate.
    attack(theirs, Owner::Player, Owner::Red);
    now = 10.4;
    attack(theirs, Owner::Player, Owner::Red);
    EXPECT_EQ(count("Sound FromDistance 1"), 1) << "a second own shot within 0.12 s is silent";
    now = 10.6;
    attack(neutral, Owner::Player, Owner::Neutral);  // silent, and it starts the wait
    // 0.35 s after the last own shot that was heard, so only the shot at neutral land 0.05 s
    // earlier can keep this one quiet.
    now = 10.65;
    attack(theirs, Owner::Player, Owner::Red);
    EXPECT_EQ(count("Sound FromDistance 1"), 1) << "an own shot at neutral land counts for the wait";
    // Two enemy shots and one own shot. The total also catches lines the counts above would miss,
    // such as another effect or a sound at a different volume.
    EXPECT_EQ(output.Lines.size(), 3u);
}

}  // namespace
}  // namespace presentation_test
