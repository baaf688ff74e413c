/*
 * Pins down the JSON text of the match records as written by ToJsonText and read by FromJsonText.
 * Writing is compared with exact strings, which fixes key names, key order and number format
 * together. Reading gives an optional that is empty when the text is not a JSON object; within an
 * object, a missing or mistyped key leaves its field at the default.
 */
#include <gtest/gtest.h>

#include "records/json_io.h"
#include "records/map_layout.h"
#include "records/match_messages.h"

using namespace records;

TEST(MatchMessages, StateMsgWritesKeysInOrderWithShortFloats) {
    StateMsg st;
    // As a double this float is about 12.3000002. The text must show the short 12.3, which still
    // reads back as the same float.
    st.elapsed = 12.3f;
    st.human_mask = 6;
    st.troops = {10.1f, 0.3f};
    st.build_timer = {0, 1.5f};
    // Whole numbers in a float list are written as 6.0, while the int lists below print without a
    // point.
    st.build_total = {6, 6};
    st.gold = {0, 80.7f, 0, 0, 0, 0};
    st.owner = {1, 2};
    st.fort_level = {0, 1};
    st.kind = {1, 0};
    st.terrain = {0, 4};
    // Filled by position: id, o, a, b, n, p, d in the JSON. Reordering the members of MarchSnap
    // would silently shift these values.
    st.marches = {MarchSnap{3, 2, 1, 0, 7, 0.2f, 1.9f}};
    EXPECT_EQ(ToJsonText(st),
              R"({"el":12.3,"hm":6,"tr":[10.1,0.3],"bt":[0.0,1.5],"bto":[6.0,6.0],)"
              R"("gold":[0.0,80.7,0.0,0.0,0.0,0.0],"ow":[1,2],"fo":[0,1],"kd":[1,0],"te":[0,4],)"
              R"("ms":[{"id":3,"o":2,"a":1,"b":0,"n":7.0,"p":0.2,"d":1.9}]})");
    auto back = FromJsonText<StateMsg>(ToJsonText(st));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->troops, st.troops);
    EXPECT_EQ(back->gold, st.gold);
    ASSERT_EQ(back->marches.size(), 1u);
    EXPECT_FLOAT_EQ(back->marches[0].duration, 1.9f);
    EXPECT_EQ(back->marches[0].id, 3);
}

TEST(MatchMessages, StartMsgRoundTripsWithItsLayout) {
    StartMsg m;
    m.level = 5;
    m.map.cols = 3;
    m.map.rows = 4;
    m.map.col = {0, 1};
    m.map.row = {0, 0};
    m.map.terrain = {2, 3};
    m.map.kind = {1, 0};
    m.map.owner = {1, 0};
    m.map.enemies = {2, 3};
    m.map.troops = {30, 9.5f};
    m.users = {"u1", "u2"};
    m.sides = {1, 2};
    m.names = {"Ann", ""};
    std::string text = ToJsonText(m);
    // Finding the text at position 0 means it starts with these keys; the rest is covered by the
    // round trip.
    EXPECT_EQ(text.find(R"({"level":5,"map":{"cols":3,"rows":4,"c":[0,1])"), 0u);
    auto back = FromJsonText<StartMsg>(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->map.troops, m.map.troops);
    EXPECT_EQ(back->map.enemies, m.map.enemies);
    EXPECT_EQ(back->users, m.users);
    EXPECT_EQ(back->names, m.names);
    EXPECT_EQ(ToJsonText(*back), text);
}

TEST(MatchMessages, LobbyReadsNestedSeats) {
    auto lobby = FromJsonText<LobbyMsg>(
        R"({"code":"AB12","pub":"yes","host":"u1","started":false,)"
        R"("seats":[{"user_id":"u1","name":"Ann"},{"user_id":"u2","name":"Bo","away":true}]})");
    ASSERT_TRUE(lobby);
    EXPECT_EQ(lobby->host, "u1");
    ASSERT_EQ(lobby->seats.size(), 2u);
    // The first seat has no away key, so it takes the default.
    EXPECT_FALSE(lobby->seats[0].away);
    EXPECT_TRUE(lobby->seats[1].away);
    EXPECT_EQ(lobby->seats[1].name, "Bo");
}

TEST(MatchMessages, AbsentOrMistypedKeysKeepDefaults) {
    auto cmd = FromJsonText<CmdMsg>("{}");
    ASSERT_TRUE(cmd);
    EXPECT_EQ(cmd->type, 0);
    EXPECT_EQ(cmd->to, 0);
    EXPECT_EQ(cmd->share, 0);
    // The mistyped el costs only itself; hm from the same text is still read.
    auto state = FromJsonText<StateMsg>(R"({"el":"soon","hm":2})");
    ASSERT_TRUE(state);
    EXPECT_EQ(state->elapsed, 0);
    EXPECT_EQ(state->human_mask, 2);
    EXPECT_TRUE(state->owner.empty());
    auto closed = FromJsonText<ClosedMsg>(R"({"other":1})");
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->reason, "");
}

TEST(MatchMessages, TextThatIsNotAnObjectIsNoRecord) {
    EXPECT_FALSE(FromJsonText<EndMsg>("[1,2]"));
    EXPECT_FALSE(FromJsonText<EndMsg>("not json"));
    EXPECT_FALSE(FromJsonText<EndMsg>(""));
    EXPECT_EQ(FromJsonText<EndMsg>(R"({"winner":3})")->winner, 3);
}

TEST(MatchMessages, WallCommandCarriesZeroTargetAndShare) {
    // Zeros are written out and not left off, so the text has the same four keys for either
    // command type.
    CmdMsg walls{1, 7, 0, 0};
    EXPECT_EQ(ToJsonText(walls), R"({"t":1,"a":7,"b":0,"f":0.0})");
    EXPECT_EQ(ToJsonText(CmdMsg{0, 1, 2, 0.75f}), R"({"t":0,"a":1,"b":2,"f":0.75})");
}

TEST(MatchMessages, LobbyEndAndClosedWriteTheirKeysInOrder) {
    LobbyMsg lobby;
    lobby.code = "AB12";
    lobby.pub = "yes";
    lobby.host = "u1";
    lobby.started = true;
    lobby.seats = {SeatInfo{"u1", "Ann", false}, SeatInfo{"u2", "Bo", true}};
    EXPECT_EQ(ToJsonText(lobby),
              R"({"code":"AB12","pub":"yes","host":"u1","started":true,"seats":[)"
              R"({"user_id":"u1","name":"Ann","away":false},{"user_id":"u2","name":"Bo","away":true}]})");
    EXPECT_EQ(ToJsonText(EndMsg{}), R"({"winner":0})");
    EXPECT_EQ(ToJsonText(ClosedMsg{"Host left"}), R"({"reason":"Host left"})");
    // Empty lists are written as [] and keep their keys.
    EXPECT_EQ(ToJsonText(MapLayout{}),
              R"({"cols":0,"rows":0,"c":[],"r":[],"te":[],"kd":[],"ow":[],"enemies":[],"tr":[]})");
}
