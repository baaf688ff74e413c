// The server functions: seasons, profiles and names, cloud saves, standings and account deletion.
#include "server_fixture.h"

namespace servertest {
namespace {

// Gives each test a running server and the token of one signed-in device, with helpers that wrap
// the calls for saves and names.
class FunctionsTest : public OnEveryBackend<ServerTest> {
  protected:
    // The order matters: the base prepares the fixture, and the server must be up before a device
    // can sign in.
    void SetUp() override {
        ServerTest::SetUp();
        StartServer();
        player = NewDeviceSession("phone-0123456789").token;
    }
    // Built as plain text so that a test can compare the stored save byte for byte. SaveText(100,
    // 3) gives {"level":3,"points":5,"totalPoints":100}. Any extra text must start with its own
    // comma.
    static std::string SaveText(int totalPoints, int level, const std::string& extra = "") {
        return R"({"level":)" + std::to_string(level) + R"(,"points":5,"totalPoints":)" +
               std::to_string(totalPoints) + extra + "}";
    }
    // The save travels as a string inside the envelope, so its quotes are escaped once more; data
    // need not be valid JSON.
    Reply SaveProgress(const std::string& token, const std::string& data) {
        return Rpc(token, "save_progress", records::ToJsonText(records::SaveEnvelope{data}));
    }
    // Returns "" when the account has no save yet, while "<missing>" means that the reply lacked
    // the field altogether.
    std::string LoadedData(const std::string& token) {
        Reply reply = Rpc(token, "load_progress", "{}");
        EXPECT_EQ(reply.status, 200) << reply.body;
        return Payload(reply).value("data", "<missing>");
    }
    // Every caller sends the same device id, so only the token tells the accounts apart.
    Reply RegisterName(const std::string& token, const std::string& name) {
        records::ProfilePayload profile;
        profile.name = name;
        profile.device_id = "phone-0123456789";
        profile.platform = "Android";
        return Rpc(token, "register_profile", records::ToJsonText(profile));
    }
    std::string player;
};

TEST_P(FunctionsTest, RpcReplyWrapsThePayloadAsAString) {
    Reply reply = Rpc(player, "season_info", "{}");
    ASSERT_EQ(reply.status, 200);
    EXPECT_EQ(reply.Json()["id"], "season_info");
    EXPECT_TRUE(reply.Json()["payload"].is_string());

    EXPECT_EQ(Rpc(player, "no_such_function", "{}").status, 404);
    // The payload has to be JSON text wrapped in a JSON string. A bare object is valid JSON but
    // the wrong kind of body, and is refused as surely as the unterminated string below.
    EXPECT_EQ(client->Post("/v2/rpc/season_info", "{}", Bearer(player)).status, 400)
        << "body must be a JSON string";
    EXPECT_EQ(client->Post("/v2/rpc/season_info", "\"{}", Bearer(player)).status, 400) << "malformed JSON";
    EXPECT_EQ(client->Post("/v2/rpc/season_info", "\"{}\"", "").status, 401);
    // Here the wrapping is right and the payload parses, but it is an array where an object is
    // needed.
    Reply notObject = Rpc(player, "save_progress", "[1,2]");
    EXPECT_EQ(notObject.status, 400);
    EXPECT_EQ(notObject.Json()["code"], 3);
    EXPECT_FALSE(notObject.Json().contains("refusal")) << "only a refusal the game acts on names one";
}

TEST_P(FunctionsTest, SeasonInfoCountsSeasonsOfThirtyDaysFromTheStartDate) {
    const std::int64_t start = 1767225600;  // 2026-01-01T00:00:00Z
    // One hour into the second season: one full period of 30 days has passed, and counting starts
    // at 1, so the season is 2. It ends 60 days after the start.
    clock.SetUnix(start + 30 * 86400 + 3600);
    // Both devices sign in after the clock is set, so both count as just seen and the online
    // figure is 2.
    player = NewDeviceSession("phone-0123456789").token;
    NewDeviceSession("phone-1111111111");
    engine::Json info = Payload(Rpc(player, "season_info", "{}"));
    EXPECT_EQ(info["season"], 2);
    EXPECT_EQ(info["ends_at"], start + 60 * 86400);
    EXPECT_EQ(info["now"], clock.Unix());
    EXPECT_EQ(info["days_left"], 30) << "29 days and 23 hours count as 30";
    EXPECT_EQ(info["online"], 2);
    EXPECT_EQ(info["inbox"], 0);
    EXPECT_EQ(info["core_sector_limit"], config.core_sector_limit);

    // Six minutes make both players stale. The caller's own requests bring it back, which leaves
    // one online.
    clock.Advance(6 * 60);
    Rpc(player, "season_info", "{}");
    EXPECT_EQ(Payload(Rpc(player, "season_info", "{}"))["online"], 1)
        << "the other player was last seen 6 minutes ago";
}

TEST_P(FunctionsTest, CloudSaveRoundTripsAndRefusesToGoBackwards) {
    EXPECT_EQ(LoadedData(player), "");
    // Quotes and backslashes inside the save must survive the escaping of both the envelope and
    // the payload string, and come back unchanged.
    std::string tricky = SaveText(100, 3, R"(,"playerName":"Quote \" and back\\slash")");
    ASSERT_EQ(SaveProgress(player, tricky).status, 200);
    EXPECT_EQ(LoadedData(player), tricky);

    // Total points decide first and the level only breaks a tie. Against 100/3, a save of 99/9 is
    // behind despite its level, 100/2 loses the tie, and an equal 100/3 is accepted.
    struct Case {
        int totalPoints, level;
        bool stored;
    };
    // The order matters, since each case is compared with the last save that was stored. After
    // 100/4 is kept, 150/1 still wins because its points are higher.
    for (const Case& c : {Case{99, 9, false}, Case{100, 2, false}, Case{100, 3, true}, Case{100, 4, true},
                          Case{150, 1, true}}) {
        Reply reply = SaveProgress(player, SaveText(c.totalPoints, c.level));
        if (c.stored) {
            EXPECT_EQ(reply.status, 200) << c.totalPoints << "/" << c.level;
        } else {
            EXPECT_EQ(reply.status, 400) << c.totalPoints << "/" << c.level;
            EXPECT_EQ(reply.Json()["refusal"], records::RefusalProgressBehind) << reply.body;
            // Games that came before the refusal's name look for it in the message.
            EXPECT_EQ(reply.Message(), "progress_behind: the server holds newer progress");
        }
    }
    EXPECT_EQ(LoadedData(player), SaveText(150, 1));
    // Read at the top level this save is 1/1, behind the stored 150/1. Were the nested 999/99
    // counted, it would be accepted.
    Reply nested =
        SaveProgress(player, R"({"stats":{"totalPoints":999,"level":99},"totalPoints":1,"level":1})");
    EXPECT_EQ(nested.Json()["refusal"], records::RefusalProgressBehind) << "only top-level figures count";
}

TEST_P(FunctionsTest, CloudSaveMustBeAJsonObjectWithinTheLimit) {
    // Each of these sits in a well-formed envelope, so it is the save itself that gets refused.
    for (const char* bad : {"", "not json", "[1,2,3]", "\"text\""})
        EXPECT_EQ(SaveProgress(player, bad).status, 400) << bad;
    // The padding alone is as long as the limit, so the text around it takes the save over.
    std::string padding(config.save_limit, 'x');
    EXPECT_EQ(SaveProgress(player, SaveText(1, 1, R"(,"pad":")" + padding + "\"")).status, 400);
    EXPECT_EQ(LoadedData(player), "");
}

// The envelope as the game spells it is read without the general parser; every other spelling must
// still be read the same, and a broken one refused the same.
TEST_P(FunctionsTest, EverySpellingOfTheSaveEnvelopeIsReadAsTheParserReadsIt) {
    const std::string save = SaveText(10, 1);
    // Constructing from a string makes a JSON string and parses nothing, so dump() yields the save
    // quoted and escaped, ready to be pasted after a key.
    const std::string data = engine::Json(save).dump();
    struct Case {
        std::string payload;
        std::string stored;  // "" when refused
        // The exact refusal expected, or, for a case that is stored, just a note printed on
        // failure.
        std::string message;
    };
    // The first message is for an envelope that does not parse, the second for a sound envelope
    // whose data is no JSON object.
    const std::string notObject = "payload must be a JSON object", notSave = "save data must be a JSON object";
    const std::vector<Case> cases = {
        {R"({"data":)" + data + "}", save, ""},
        {" \n{ \"data\" :\t" + data + " } \r\n", save, ""},
        {R"({"other":1,"data":)" + data + "}", save, ""},
        {R"({"data":)" + data + R"(,"other":[1,{"a":2}]})", save, ""},
        {R"({"d\u0061ta":)" + data + "}", save, ""},
        {R"({"data":"x","data":)" + data + "}", save, "the last of a repeated key counts"},
        {R"({"data":)" + data + "} x", "", notObject},
        {R"({"data":)" + data, "", notObject},
        {R"({"data":"\q"})", "", notObject},
        {R"({"data":5})", "", notSave},
        {R"({"data":"{\"level\":1,"})", "", notSave},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.payload);
        Reply reply = Rpc(player, "save_progress", c.payload);
        if (c.stored.empty()) {
            EXPECT_EQ(reply.status, 400);
            EXPECT_EQ(reply.Message(), c.message);
        } else {
            EXPECT_EQ(reply.status, 200) << reply.body << c.message;
            EXPECT_EQ(LoadedData(player), c.stored);
        }
    }
}

TEST_P(FunctionsTest, CommanderNamesAreUniqueRegardlessOfCase) {
    // The blanks around the name are dropped before it is stored, as the account shows below.
    Reply mine = RegisterName(player, "  Ironjaw ");
    ASSERT_EQ(mine.status, 200);
    EXPECT_EQ(Payload(mine)["name_taken"], false);
    EXPECT_EQ(Account(player).Json()["user"]["display_name"], "Ironjaw");
    EXPECT_EQ(Payload(RegisterName(player, "Ironjaw"))["name_taken"], false)
        << "sending one's own name again";

    std::string other = NewDeviceSession("phone-9876543210").token;
    // A taken name is no error: the call succeeds with name_taken set, and the account's own name
    // stays as it was, here still empty.
    Reply taken = RegisterName(other, "IRONJAW");
    ASSERT_EQ(taken.status, 200);
    EXPECT_EQ(Payload(taken)["name_taken"], true);
    EXPECT_EQ(Account(other).Json()["user"]["display_name"], "");
    EXPECT_EQ(Payload(RegisterName(other, "Stonefist"))["name_taken"], false);
    EXPECT_EQ(Payload(Rpc(other, "google_email", "{}"))["name"], "Stonefist");

    EXPECT_EQ(RegisterName(other, std::string(21, 'a')).status, 400);
    EXPECT_EQ(RegisterName(other, "tab\tname").status, 400);
    EXPECT_EQ(Payload(RegisterName(other, ""))["name_taken"], false)
        << "a profile without a name keeps the old one";
    EXPECT_EQ(Account(other).Json()["user"]["display_name"], "Stonefist");
}

// Lowering only ASCII letters would miss these pairs. Accents still count, so "Ärger" and "Arger"
// are two different names.
TEST_P(FunctionsTest, NamesInOtherAlphabetsAreAlsoUniqueRegardlessOfCase) {
    std::string other = NewDeviceSession("phone-9876543210").token;
    struct Case {
        const char* held;
        const char* asked;
        bool taken;
    };
    for (const Case& c :
         {Case{"Jörg", "JÖRG", true}, Case{"Łucja", "łUCJA", true}, Case{"Νίκη", "νίκη", true},
          Case{"Иван", "ИВАН", true}, Case{"Ärger", "Arger", false}}) {
        // Registering replaces the player's former name, so only the current case's name is held
        // against the other account.
        ASSERT_EQ(Payload(RegisterName(player, c.held))["name_taken"], false) << c.held;
        EXPECT_EQ(Payload(RegisterName(other, c.asked))["name_taken"], c.taken) << c.asked;
        // Moves the other account off any name it has just won, so that no case affects the next.
        RegisterName(other, "Someone");
    }
}

TEST_P(FunctionsTest, SubmitRunStoresAllTimeAndSeasonStandings) {
    RegisterName(player, "Ironjaw");
    // Sends a name other than the registered one, to show that the board ignores what the run
    // claims.
    auto submit = [&](int totalPoints, int cores, int level) {
        records::RunPayload run{"Someone Else", totalPoints, 40, cores, level, R"({"hero_1":2})"};
        return Rpc(player, "submit_run", records::ToJsonText(run));
    };
    const std::int64_t seasonTwo = 1767225600 + 30 * 86400;
    clock.SetUnix(seasonTwo + 10);
    ASSERT_EQ(submit(500, 4, 7).status, 200);
    // The second run updates the same row, so one standing remains with the newer figures.
    ASSERT_EQ(submit(650, 5, 8).status, 200);
    EXPECT_EQ(QueryRows("SELECT name, total_points, points_held, core_sectors, level, holdings FROM standings"),
              std::vector<std::string>{R"(Ironjaw|650|40|5|8|{"hero_1":2})"})
        << "the board shows the registered name";
    EXPECT_EQ(QueryRows("SELECT season, points, cores, level FROM season_standings"),
              std::vector<std::string>{"2|650|5|8"});

    // Ten seconds into season three. The season's figures are the growth since the last one: 700 -
    // 650 = 50 points and 5 - 5 = 0 cores.
    clock.SetUnix(seasonTwo + 30 * 86400 + 10);
    ASSERT_EQ(submit(700, 5, 9).status, 200);
    EXPECT_EQ(QueryRows("SELECT season, points, cores FROM season_standings WHERE season = 3"),
              std::vector<std::string>{"3|50|0"})
        << "a new season counts only what was earned in it";
    EXPECT_EQ(Rpc(player, "submit_run", R"({"total_points":-5})").status, 400);
}

TEST_P(FunctionsTest, DeleteAccountRemovesEverythingItOwns) {
    // Same device id as in SetUp, so this is a second session of the same account and the older
    // token must stop working too.
    records::Session session = NewDeviceSession("phone-0123456789");
    RegisterName(session.token, "Ironjaw");
    SaveProgress(session.token, SaveText(10, 2));
    Rpc(session.token, "submit_run", records::ToJsonText(records::RunPayload{"Ironjaw", 10, 1, 0, 2, "{}"}));

    ASSERT_EQ(Rpc(session.token, "delete_account", "{}").status, 200);
    EXPECT_EQ(Account(session.token).status, 401);
    EXPECT_EQ(Account(player).status, 401) << "every session of the account ends";
    // The refresh token has to end with the account, or it could still be exchanged for a new
    // session.
    EXPECT_EQ(
        client
            ->Post("/v2/account/session/refresh",
                   records::ToJsonText(records::RefreshBody{session.refresh_token}), Basic("defaultkey"))
            .status,
        401);
    EXPECT_EQ(AuthDevice("phone-0123456789", false).status, 404);
    // Only one account has existed so far, so each table must be completely empty. This has to
    // come before the newcomer signs in and adds rows again.
    for (const char* table :
         {"users", "devices", "profiles", "sessions", "saves", "standings", "season_standings"})
        EXPECT_EQ(QueryRows(std::string("SELECT count(*) FROM ") + table), std::vector<std::string>{"0"})
            << table;

    std::string newcomer = NewDeviceSession("phone-5555555555").token;
    EXPECT_EQ(Payload(RegisterName(newcomer, "ironjaw"))["name_taken"], false) << "the name is free again";
}

TEST_P(FunctionsTest, CommittedProgressSurvivesARestart) {
    ASSERT_EQ(SaveProgress(player, SaveText(42, 3)).status, 200);
    StopServer();
    StartServer();
    // The token from before the restart is used again, so this read needs both the session and the
    // save to have been kept.
    EXPECT_EQ(LoadedData(player), SaveText(42, 3)) << "sessions and saves outlive the process";
}

// SetUp runs anew for each test on each backend, so no test sees another's accounts.
BRAKMOOR_ON_EVERY_BACKEND(FunctionsTest);

}  // namespace
}  // namespace servertest
