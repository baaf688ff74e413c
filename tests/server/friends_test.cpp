/*
 * Runs the friend and invite functions as game clients would call them and checks each outcome in
 * the replies. Players are made by name, one passes another's code to be befriended, and later
 * calls show the friendship, who is online and what rewards arrived. Most waiting is done by
 * advancing the fixture's clock. Rewards are read by claiming the inbox, which empties it, so the
 * order of claims within a test matters.
 */
#include "engine/regex.h"
#include "engine/text.h"

#include "social_fixture.h"
#include "support/wall_clock_wait.h"

namespace servertest {
namespace {

using engine::Json;

class FriendsTest : public OnEveryBackend<SocialTest> {
  protected:
    std::string CodeOf(const Player& p) { return Call(p, "friend_info")["code"]; }
    Json Add(const Player& p, const std::string& code) { return Call(p, "friend_add", {{"code", code}}); }
    // Claims as it counts: a second call returns only what has arrived since the first.
    int InboxPoints(const Player& p) {
        int sum = 0;
        // A named copy, because looping straight over an element of the temporary reply could
        // outlive that reply.
        Json items = Call(p, "inbox_claim")["items"];
        for (const Json& item : items) sum += item["points"].get<int>();
        return sum;
    }
};

TEST_P(FriendsTest, CodesAddRemoveAndRefusals) {
    Player ada = NewPlayer("Ada"), bo = NewPlayer("Bo");
    std::string code = CodeOf(ada);
    EXPECT_TRUE(std::regex_match(code, std::regex("[A-Z0-9]{6}"))) << code;
    EXPECT_EQ(CodeOf(ada), code);
    EXPECT_NE(CodeOf(bo), code);

    struct Case {
        std::string code;
        std::string message;
    } refusals[] = {
        {"ABCDE", "Invite codes have 6 letters and numbers"},
        {"ABC-12", "Invite codes have 6 letters and numbers"},
        {code == "ZZZZZZ" ? "YYYYYY" : "ZZZZZZ", ""},
        {CodeOf(bo), "That is your own code. Send it to your friends instead"},
    };
    // The third code is picked at run time so that it never equals Ada's, and the refusal quotes
    // it, so its message can be filled in only here.
    refusals[2].message = "No commander has the invite code " + refusals[2].code;
    for (const Case& c : refusals) EXPECT_EQ(Refusal(bo, "friend_add", {{"code", c.code}}), c.message);

    // Typed in lower case with blanks around it, as a player might.
    EXPECT_EQ(Add(bo, "  " + engine::ToLowerInvariant(code) + " ")["name"], "Ada");
    // Bo's one add made the friendship for both, so a further add is refused from either side.
    EXPECT_EQ(Refusal(bo, "friend_add", {{"code", code}}), "Ada is already your friend");
    EXPECT_EQ(Refusal(ada, "friend_add", {{"code", CodeOf(bo)}}), "Bo is already your friend");

    Json friends = Call(ada, "friend_info")["friends"];
    ASSERT_EQ(friends.size(), 1u);
    EXPECT_EQ(friends[0], (Json{{"id", bo.id}, {"name", "Bo"}, {"online", true}}));
    clock.Advance(6 * 60);  // Bo has not been seen for six minutes
    EXPECT_FALSE(Call(ada, "friend_info")["friends"][0]["online"]);

    // Removal also works for both sides at once, which leaves Ada nothing to remove a second time.
    Call(ada, "friend_remove", {{"id", bo.id}});
    EXPECT_TRUE(Call(bo, "friend_info")["friends"].empty());
    EXPECT_EQ(Refusal(ada, "friend_remove", {{"id", bo.id}}), "That commander is not on your friends list");
}

// A friend who quits is offline at once, whether their game's socket closed or they signed out; one who
// only went quiet, as a game that stopped without a word, stays online until five minutes pass.
TEST_P(FriendsTest, AFriendWhoLeavesIsOfflineAtOnce) {
    // One player for each way of leaving: Bo closes a socket, Cy signs out, Di falls quiet.
    Player ada = NewPlayer("Ada"), bo = NewPlayer("Bo"), cy = NewPlayer("Cy"), di = NewPlayer("Di");
    for (const Player* p : {&bo, &cy, &di}) Add(*p, CodeOf(ada));
    // Asks the server anew on each call. A missing friend fails the test, so the false returned
    // cannot pass for offline.
    auto online = [&](const Player& who) {
        const Json friends = Call(ada, "friend_info")["friends"];
        for (const Json& f : friends)
            if (f["id"] == who.id) return f["online"].get<bool>();
        ADD_FAILURE() << who.name << " is not a friend";
        return false;
    };
    auto socket = Connect(bo);
    // One minute is inside the five-minute limit, so nobody is offline through silence yet.
    clock.Advance(60);
    EXPECT_TRUE(online(bo) && online(cy) && online(di));

    socket->Close();
    // The server hears of the close in its own time.
    EXPECT_TRUE(test_support::WaitFor([&] { return !online(bo); }, [] {}, 15)) << "the socket closed";
    EXPECT_EQ(client->Post("/v2/session/logout", "{}", Bearer(cy.token)).status / 100, 2);
    EXPECT_FALSE(online(cy)) << "signed out";
    EXPECT_TRUE(online(di)) << "quiet for a minute";
    // Di has now been quiet for 60 + 300 = 360 seconds, past the limit of 300.
    clock.Advance(5 * 60);
    EXPECT_FALSE(online(di)) << "quiet for six minutes";
}

// The last figure of each run is the level. Levels 1 and 2 pay nothing, level 3 pays both players,
// and level 4 must not pay again.
TEST_P(FriendsTest, TheInviteRewardIsPaidOnceTheNewPlayerHasReachedLevelThree) {
    Player host = NewPlayer("Host"), fresh = NewPlayer("Fresh");
    EXPECT_EQ(Add(fresh, CodeOf(host))["bonus"], "pending");
    EXPECT_EQ(InboxPoints(host), 0);
    Submit(fresh, 0, 0, 1);  // signed in, no battle yet
    Submit(fresh, 80, 1, 1);  // a lost battle, a Core Sector taken
    Submit(fresh, 230, 1, 2);  // one victory: an account made only for the code gets this far cheaply
    EXPECT_EQ(InboxPoints(host), 0);
    Submit(fresh, 460, 1, 3);
    EXPECT_EQ(InboxPoints(host), 200);
    EXPECT_EQ(InboxPoints(fresh), 100);
    Submit(fresh, 700, 1, 4);
    EXPECT_EQ(InboxPoints(host) + InboxPoints(fresh), 0) << "paid once";
    EXPECT_EQ(Call(host, "friend_info")["rewards"], 1);
}

// The level is reached before the code is entered, so the add itself has to pay, with no later run
// to trigger it.
TEST_P(FriendsTest, APlayerAlreadyAtTheRewardLevelIsPaidAtOnce) {
    Player host = NewPlayer("Host"), fresh = NewPlayer("Fresh");
    Submit(fresh, 500, 0, 3);
    EXPECT_EQ(Add(fresh, CodeOf(host))["bonus"], "paid");
    EXPECT_EQ(InboxPoints(fresh), 100);
    EXPECT_EQ(InboxPoints(host), 200);
}

TEST_P(FriendsTest, OnlyNewPlayersAndOneInviteEach) {
    Player host = NewPlayer("Host"), other = NewPlayer("Other"), fresh = NewPlayer("Fresh");
    EXPECT_EQ(Add(fresh, CodeOf(host))["bonus"], "pending");
    EXPECT_EQ(Add(fresh, CodeOf(other))["bonus"], "") << "rewarded for one invite only";
    Player old = NewPlayer("Old");
    // Eight days, one more than the week in which a new player's invite earns a bonus.
    clock.Advance(8 * 86400);
    EXPECT_EQ(Add(old, CodeOf(host))["bonus"], "") << "past the first week";
}

TEST_P(FriendsTest, AnInviterEarnsAtMostTwentyRewards) {
    Player host = NewPlayer("Host");
    std::string code = CodeOf(host);
    // None of these players reaches level three, so pending invites alone use up the limit of
    // twenty.
    for (int i = 0; i < 20; ++i) EXPECT_EQ(Add(NewPlayer("N" + std::to_string(i)), code)["bonus"], "pending");
    EXPECT_EQ(Add(NewPlayer("Late"), code)["bonus"], "");
    Json info = Call(host, "friend_info");
    EXPECT_EQ(info["max_rewards"], 20);
    EXPECT_EQ(info["invite_reward"], 200);
    EXPECT_EQ(info["welcome_reward"], 100);
    // 20 + 1: the late player is still befriended, only without a bonus.
    EXPECT_EQ(info["friends"].size(), 21u);
}

TEST_P(FriendsTest, ADeletedAccountLeavesNoFriendshipsOrListingsBehind) {
    Player ada = NewPlayer("Ada"), bo = NewPlayer("Bo");
    Add(bo, CodeOf(ada));
    // Gives Bo two of shard 0, the same quantity the listing below offers.
    Save(bo, {0, 0, 1, {{"heroShards", Json::array({2})}}});
    Call(bo, "market_list", {{"asset", "shard_0"}, {"price", 10}, {"qty", 2}});
    Call(bo, "delete_account");
    EXPECT_TRUE(Call(ada, "friend_info")["friends"].empty());
    EXPECT_TRUE(Call(ada, "market_browse")["listings"].empty());
    EXPECT_EQ(
        Call(ada, "get_leaderboard", {{"board", "points"}, {"view", "top"}, {"season", false}})["total"], 1);
}

// Parameterised tests run only once the suite is instantiated.
BRAKMOOR_ON_EVERY_BACKEND(FriendsTest);

}  // namespace
}  // namespace servertest
