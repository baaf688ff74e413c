// The play-test script: what its lines may say, and a run of one against the real game.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "app/game_scene.h"
#include "app/script.h"
#include "app/script_driver.h"
#include "engine/json.h"
#include "engine/platform/frame_loop.h"
#include "support/island.h"
#include "engine/routine.h"
#include "presentation/ui_kit.h"
#include "support/test_folder.h"
#include "support/wall_clock_wait.h"

namespace app_test {
namespace {

using app::ParseScript;
using app::ScriptCommand;
using app::ScriptError;
using Kind = ScriptCommand::Kind;

TEST(ScriptParse, ReadsEveryCommand) {
    ScriptError error;
    auto commands = ParseScript(
        "# a comment, then a blank line\n\n"
        "wait 1.5\ntap 540 960\ndrag 1 2 3 4\ndrag 1 2 3 4 0.5\ntap-node Btn_PLAY\ntap-sector 3\n"
        "drag-sector 3 4\nkey Escape\ntype  Hello there \nscreenshot out/a b.png\nstate s.json\nquit\n"
        "tap-text Buy 40\nui out/ui.json\ntype-file out/code.txt\n",
        error);
    ASSERT_TRUE(commands) << error.line << ": " << error.message;
    ASSERT_EQ(commands->size(), 15u);
    const ScriptCommand& first = (*commands)[0];
    EXPECT_EQ(first.kind, Kind::Wait);
    EXPECT_EQ(first.line, 3) << "lines count from 1, blank and comment lines included";
    EXPECT_EQ(first.numbers, std::vector<double>{1.5});
    // Four coordinates and the optional time: `drag 1 2 3 4 0.5` keeps all five in one list, with
    // the seconds last.
    EXPECT_EQ((*commands)[3].numbers.size(), 5u);
    EXPECT_EQ((*commands)[4].text, "Btn_PLAY");
    EXPECT_EQ((*commands)[6].numbers, (std::vector<double>{3, 4}));
    EXPECT_EQ((*commands)[7].key, SDLK_ESCAPE);
    // The spaces around the text are dropped while the one between its words stays, so a script
    // cannot type leading or trailing spaces this way.
    EXPECT_EQ((*commands)[8].text, "Hello there");
    EXPECT_EQ((*commands)[9].text, "out/a b.png");
    EXPECT_EQ((*commands)[11].kind, Kind::Quit);
    EXPECT_EQ((*commands)[12].kind, Kind::TapText);
    EXPECT_EQ((*commands)[12].text, "Buy 40");
    EXPECT_EQ((*commands)[13].kind, Kind::Ui);
    EXPECT_EQ((*commands)[13].text, "out/ui.json");
    EXPECT_EQ((*commands)[14].kind, Kind::TypeFile);
    EXPECT_EQ((*commands)[14].text, "out/code.txt");
}

// Each of these lines ends with a time limit in seconds. A name or text in front of it may hold
// spaces and even numbers: in `wait-text Buy 450 0.5` only 0.5 is the time, and 450 stays part of
// the text.
TEST(ScriptParse, ReadsTheWaitsForOtherPlayers) {
    ScriptError error;
    auto commands = ParseScript(
        "wait-online 20\nwait-state  Playing 60\nwait-synced 15\nwait-node Btn_My listings  20\n"
        "wait-text Buy 450 0.5\nwait-file out/a code.txt 30\n",
        error);
    ASSERT_TRUE(commands) << error.line << ": " << error.message;
    ASSERT_EQ(commands->size(), 6u);
    EXPECT_EQ((*commands)[0].kind, Kind::WaitOnline);
    EXPECT_EQ((*commands)[0].numbers, std::vector<double>{20});
    EXPECT_EQ((*commands)[1].kind, Kind::WaitState);
    EXPECT_EQ((*commands)[1].text, "Playing");
    EXPECT_EQ((*commands)[1].numbers, std::vector<double>{60});
    EXPECT_EQ((*commands)[2].kind, Kind::WaitSynced);
    EXPECT_EQ((*commands)[2].numbers, std::vector<double>{15});
    const struct {
        Kind kind;
        const char* text;
        double seconds;
    } waits[] = {{Kind::WaitNode, "Btn_My listings", 20}, {Kind::WaitText, "Buy 450", 0.5},
                 {Kind::WaitFile, "out/a code.txt", 30}};
    // The table covers the last three commands, hence the offset of 3 past `wait-online`,
    // `wait-state` and `wait-synced`.
    for (size_t i = 0; i < std::size(waits); ++i) {
        EXPECT_EQ((*commands)[3 + i].kind, waits[i].kind);
        EXPECT_EQ((*commands)[3 + i].text, waits[i].text) << "the last word is the time, the rest the text";
        EXPECT_EQ((*commands)[3 + i].numbers, std::vector<double>{waits[i].seconds});
    }
}

// The messages are compared whole, so a change of wording in the parser has to be made here too.
// Note the different limits: a plain `wait` is refused only below 0, while the waits for a
// condition also refuse 0. In `wait-node 5` the single word counts as the time, which leaves no
// name.
TEST(ScriptParse, RefusesABadLineByNumber) {
    struct Case {
        const char* line;
        const char* message;
    } cases[] = {
        {"jump 3", "unknown command 'jump'"},
        {"wait", "expected 'wait SECONDS'"},
        {"wait 1 2", "expected 'wait SECONDS'"},
        {"wait -1", "wait needs a time of 0 seconds or more"},
        {"wait nan", "'nan' is not a number; expected 'wait SECONDS'"},
        {"tap 1", "expected 'tap X Y'"},
        {"tap 1 x", "'x' is not a number; expected 'tap X Y'"},
        {"drag 1 2 3", "expected 'drag X1 Y1 X2 Y2 [SECONDS]'"},
        {"drag 1 2 3 4 0", "a drag's time must be above 0 seconds"},
        {"tap-node", "expected 'tap-node NAME'"},
        {"tap-text  ", "expected 'tap-text TEXT'"},
        {"ui", "expected 'ui PATH'"},
        {"type-file", "expected 'type-file PATH'"},
        {"tap-sector 1.5", "sector ids are whole numbers from 0"},
        {"drag-sector 1 -2", "sector ids are whole numbers from 0"},
        {"key NoSuchKey", "unknown key 'NoSuchKey' (try Escape, Return, Space, A)"},
        {"type", "expected 'type TEXT'"},
        {"screenshot", "expected 'screenshot PATH'"},
        {"state   ", "expected 'state PATH'"},
        {"quit now", "expected 'quit'"},
        {"wait-state Playing", "expected 'wait-state Title|Playing|Paused|Result SECONDS'"},
        {"wait-state Lobby 5", "expected 'wait-state Title|Playing|Paused|Result SECONDS'"},
        {"wait-state Result 0", "expected 'wait-state Title|Playing|Paused|Result SECONDS'"},
        {"wait-online 0", "wait-online needs a time above 0 seconds"},
        {"wait-synced", "expected 'wait-synced SECONDS'"},
        {"wait-synced -3", "wait-synced needs a time above 0 seconds"},
        {"wait-node Btn_PLAY", "expected 'wait-node NAME SECONDS'"},
        {"wait-node 5", "expected 'wait-node NAME SECONDS'"},
        {"wait-text Buy 0", "expected 'wait-text TEXT SECONDS'"},
        {"wait-file code.txt soon", "expected 'wait-file PATH SECONDS'"},
    };
    for (const Case& c : cases) {
        ScriptError error;
        // The bad line stands third, after a good line and a blank one, so an error number of 3
        // proves that blank lines are counted. The valid `quit` after it must not rescue the
        // script: one bad line refuses the whole of it.
        EXPECT_FALSE(ParseScript(std::string("wait 1\n\n") + c.line + "\nquit\n", error)) << c.line;
        EXPECT_EQ(error.line, 3) << c.line;
        EXPECT_EQ(error.message, c.message) << c.line;
    }
}

// A script run against the game in a headless window, as `brakmoor --headless --script` runs it.
class ScriptRun : public ::testing::Test {
  protected:
    // Holds the settings store and the files a script writes or reads. Two calls of Run in one
    // test share it, and with it the same settings.json.
    test_support::TestFolder folder;

    void SetUp() override { std::filesystem::create_directories(folder); }
    // Run destroys its loop and scene on return, but routines are kept outside both; stopping them
    // here keeps them from running on into the next test.
    void TearDown() override { engine::Routines().StopAll(); }

    // Runs the script to its end, after `setup` has seen the started game; the exit status it finished
    // with (-1: it never finished).
    int Run(const std::string& text, const std::function<void(app::GameScene&)>& setup = {}) {
        // Run returns a value, so gtest's ASSERT macros, which return nothing, cannot be used in
        // it. A script that does not parse is recorded as a failure and gives -1, which keeps it
        // apart from the 1 of a command that failed while running.
        ScriptError error;
        auto commands = ParseScript(text, error);
        EXPECT_TRUE(commands) << error.line << ": " << error.message;
        if (!commands) return -1;
        engine::FrameLoop loop({"Brakmoor", 540, 960, true});
        std::string why;
        EXPECT_TRUE(loop.Open(why)) << why;
        auto scene = app::GameScene::Start(loop, folder / "settings.json", false);
        // Called after the script is parsed and the game has started, but before the driver is
        // attached. Nodes and files made in `setup` are therefore there for the first command, yet
        // were not there while the script was read.
        if (setup) setup(*scene);
        // Stays -1 until the driver reports its end, and the wait below watches for exactly that
        // change. If the minute passes first, -1 is returned and matches neither the 0 nor the 1
        // the tests expect.
        int status = -1;
        auto driver =
            std::make_shared<app::ScriptDriver>(std::move(*commands), "test.txt", *scene, loop, [&](int s) {
                status = s;
                loop.Quit();
            });
        app::ScriptDriver::Attach(std::move(driver), loop);
        // The script's waits for a state end on the wall clock, so the run is bounded by it too: headless
        // frames cost microseconds, and any count of them could pass before a wait gives up.
        test_support::WaitFor([&] { return status != -1; }, [&] { loop.RunFrame(); }, 60);
        return status;
    }

    // When the text holds no JSON object the failure is recorded here and an empty object is
    // returned, so the caller's own checks still run.
    engine::Json ReadJson(const std::string& name) {
        std::ifstream in(folder / name);
        std::stringstream text;
        text << in.rdbuf();
        auto json = engine::ParseObject(text.str());
        EXPECT_TRUE(json) << "no JSON object in " << name;
        return json.value_or(engine::Json::object());
    }
    std::string Path(const std::string& name) { return (folder / name).string(); }
};

TEST_F(ScriptRun, PlaysTheGameThroughTheInterface) {
    // The script needs sector ids before its game exists, so the island is generated here with the
    // arguments that give the first level's map. If the game came to build that level differently,
    // the ids would no longer fit; the checks on the title's sectors below would help to show it.
    battle::GameMap island = battle::GameMap::Generate(1, 80, 0);
    const auto [from, to] = test_support::CastleAndNeighbour(island);

    std::ostringstream script;
    // The first `state` is written before PLAY is tapped and the second right after the drag,
    // while the march is still under way. The line after `quit` names a node that does not exist:
    // had it run, the status would be 1 instead of 0.
    script << "state " << Path("title.json") << "\n"
           << "tap-node Btn_PLAY\nwait 0.5\n"
           << "drag-sector " << from << " " << to << "\n"
           << "state " << Path("battle.json") << "\n"
           << "screenshot " << Path("battle.png") << "\n"
           << "quit\n"
           << "tap-node never-reached\n";
    EXPECT_EQ(Run(script.str()), 0);

    engine::Json title = ReadJson("title.json");
    EXPECT_EQ(title["state"], "Title");
    EXPECT_EQ(title["level"], 1);
    EXPECT_EQ(title["points"], 0);
    EXPECT_EQ(title["sectors"].size(), island.Sectors.size());
    // The id serves as an index here, which relies on the sectors being written in the order of
    // their ids.
    EXPECT_EQ(title["sectors"][from]["owner"], "Player");

    engine::Json battle = ReadJson("battle.json");
    EXPECT_EQ(battle["state"], "Playing");
    // An ASSERT, because the lines after it read entry 0.
    ASSERT_EQ(battle["marches"].size(), 1u);
    EXPECT_EQ(battle["marches"][0]["from"], from);
    EXPECT_EQ(battle["marches"][0]["to"], to);
    EXPECT_EQ(battle["marches"][0]["owner"], "Player");

    std::ifstream png(folder / "battle.png", std::ios::binary);
    char magic[4] = {};
    png.read(magic, 4);
    // A PNG file starts with one non-text byte followed by the letters PNG, so the comparison
    // skips the first byte. The array starts zeroed, so a missing or short file fails the check.
    EXPECT_EQ(std::string(magic + 1, 3), "PNG");
}

// A script without `quit` ends with status 0 once its last line is done. The second run never
// leaves the title, so its wait for Result runs out after 0.05 seconds and ends it with 1.
TEST_F(ScriptRun, WaitsForTheBattleStateOrGivesUp) {
    EXPECT_EQ(Run("tap-node Btn_PLAY\nwait-state Playing 5\nstate " + Path("s.json") + "\n"), 0);
    EXPECT_EQ(ReadJson("s.json")["state"], "Playing");
    EXPECT_EQ(Run("wait-state Result 0.05\n"), 1);
}

// What another program brings (a server's answer, a mailed code) is waited for on the wall clock.
TEST_F(ScriptRun, WaitsForANodeAButtonOrAFileOrGivesUp) {
    const std::string code = Path("code.txt");
    EXPECT_EQ(Run("wait-text PLAY 5\ntap-text Online & Settings\nwait-node Btn_Sign in 5\nwait-text Hi there 5\n"
                  "wait-file " + code + " 5\n",
                  [&](app::GameScene& scene) {
                      presentation::UIKit::Text("Note", scene.Game().Ui().Root().Safe(), "<b>Hi</b> there", 30,
                                                engine::Palette::Ink, engine::ui::TextAnchor::MiddleCenter, false,
                                                false);
                      std::ofstream(code) << "123456\n";
                  }),
              0)
        << "a button's label, a node and a text as shown, without its styling tags";
    EXPECT_EQ(Run("wait-node NoSuchNode 0.05\n"), 1);
    EXPECT_EQ(Run("wait-text No such text 0.05\n"), 1);
    // Opening the stream creates the file with no bytes in it, so its existence alone must not end
    // the wait.
    std::ofstream(Path("empty.txt")).close();
    EXPECT_EQ(Run("wait-file " + Path("empty.txt") + " 0.05\n"), 1) << "an empty file has no line yet";
}

TEST_F(ScriptRun, TapsAtCanvasPointsFromTheTopLeft) {
    // The PLAY button's centre on the title card.
    EXPECT_EQ(Run("tap 345 1320\nwait 0.1\nstate " + Path("s.json") + "\n"), 0);
    EXPECT_EQ(ReadJson("s.json")["state"], "Playing");
}

// Where a sector's hexagon lies in script units (reference canvas units from the top left), on the
// first level's island as the game lays it out.
engine::Vec2 ScriptPointOf(int sectorId) {
    // A game of its own, used only for measuring and destroyed on return, before Run starts the
    // one that is played.
    engine::FrameLoop loop({"Brakmoor", 540, 960, true});
    auto scene = app::GameScene::Start(loop, "", false);
    for (int i = 0; i < 3; ++i) loop.RunFrame();  // the island is fitted to its area after a first layout
    engine::ui::Node* safe = scene->Game().Ui().Root().Safe();
    engine::ui::Node* fill = scene->Game().Ui().IslandView().ViewOf(sectorId)->Fill();
    // The hexagon's centre goes through screen coordinates into those of the safe area, the node
    // whose top left corner the result is counted from.
    engine::Vec2 local = safe->ScreenToLocal(fill->ScreenCenter());
    const engine::ui::Rect& rect = safe->GetRect();
    // Local y grows upwards and script y downwards, so y is measured from the rect's top edge.
    // With a rect at (-540, -960) of 1080 by 1920, for example, the local point (-195, -360)
    // becomes x = -195 + 540 = 345 and y = -960 + 1920 + 360 = 1320.
    return {local.x - rect.x, rect.y + rect.height - local.y};
}

TEST_F(ScriptRun, ATimedDragMovesTheFingerAcrossFrames) {
    battle::GameMap island = battle::GameMap::Generate(1, 80, 0);
    const battle::Sector* castle = nullptr;
    for (const battle::Sector& s : island.Sectors)
        if (s.Owner == battle::Owner::Player) castle = &s;
    ASSERT_NE(castle, nullptr);
    const int to = castle->Neighbors.back()->Id;
    // Both points are measured on the title, before PLAY is tapped, so the drag counts on the
    // island keeping its place when the battle begins.
    engine::Vec2 a = ScriptPointOf(castle->Id), b = ScriptPointOf(to);
    // The two measuring games may leave routines behind, and TearDown comes only after Run; they
    // are stopped here so that they do not run along with the scripted game.
    engine::Routines().StopAll();

    std::ostringstream script;
    script << "tap-node Btn_PLAY\nwait 0.5\n"
           << "drag " << a.x << " " << a.y << " " << b.x << " " << b.y << " 0.5\n"
           << "state " << Path("s.json") << "\n";
    EXPECT_EQ(Run(script.str()), 0);
    engine::Json state = ReadJson("s.json");
    ASSERT_EQ(state["marches"].size(), 1u);
    EXPECT_EQ(state["marches"][0]["from"], castle->Id);
    EXPECT_EQ(state["marches"][0]["to"], to);
}

// The entry of the first node whose name begins with `name` in a `ui` file, or an empty object.
engine::Json NodeNamed(const engine::Json& ui, const std::string& name) {
    // Takes the first match in file order, and a longer name with the same beginning matches too.
    // A node without a name counts as having an empty one.
    for (const engine::Json& node : ui["nodes"])
        if (node.value("name", "").starts_with(name)) return node;
    return engine::Json::object();
}

TEST_F(ScriptRun, ReadsTheScreenAndTapsAButtonByItsLabel) {
    EXPECT_EQ(Run("ui " + Path("title.json") + "\ntap-text PLAY\nwait 0.1\nstate " + Path("s.json") + "\n"),
              0);
    EXPECT_EQ(ReadJson("s.json")["state"], "Playing");

    const engine::Json title = ReadJson("title.json");
    const engine::Json play = NodeNamed(title, "Btn_PLAY");
    // Stops the test when no such node was found, since the position and size are read from the
    // entry below.
    ASSERT_TRUE(play.contains("x")) << "the title's PLAY button is described";
    EXPECT_EQ(play["taps"], true);
    // Where `tap 345 1320` lands (the PLAY button's centre, as the tap test above uses it).
    const double x = play["x"], y = play["y"], w = play["width"], h = play["height"];
    // x and y are the top left corner and y grows downwards, as in a script's own points, so a
    // `ui` file can be used to work out where to tap.
    EXPECT_TRUE(x < 345 && 345 < x + w && y < 1320 && 1320 < y + h) << play.dump();
    bool labelShown = false;
    for (const engine::Json& node : title["nodes"])
        labelShown = labelShown || node.value("text", "") == "PLAY\nvs bots";
    EXPECT_TRUE(labelShown) << "texts are written as shown, without their styling tags";
    // The default is true on purpose: if no label is found, or its entry lacks `taps`, the check
    // fails instead of passing unnoticed.
    EXPECT_EQ(NodeNamed(title, "Label").value("taps", true), false);
}

// The byte 0xFF never occurs in UTF-8, and JSON text has to be valid UTF-8, so it cannot be
// written to the file as it is.
TEST_F(ScriptRun, WritesAnyTextAsShownEvenWhenItIsNotValidUtf8) {
    EXPECT_EQ(Run("ui " + Path("ui.json") + "\n",
                  [](app::GameScene& scene) {
                      presentation::UIKit::Text("Odd", scene.Game().Ui().Root().Safe(), "\xff<b>Hi</b> <3",
                                                30, engine::Palette::Ink,
                                                engine::ui::TextAnchor::MiddleCenter, false, false);
                  }),
              0);
    // The first three bytes are U+FFFD in UTF-8. The escape ends at the H because that is no hex
    // digit; a text starting with A to F would be swallowed by it and need a separate literal.
    EXPECT_EQ(NodeNamed(ReadJson("ui.json"), "Odd")["text"], "\xEF\xBF\xBDHi <3")
        << "a stray byte shows as U+FFFD, the tags go and text that is no tag stays";
}

TEST_F(ScriptRun, TypesAFileAsItReadsWhenTheLineRuns) {
    // The first line of the file ends in a carriage return and a line feed, and both must go: a
    // carriage return left over would make the comparison with the Email field's text fail.
    const std::string code = Path("code.txt");
    const std::string script = "tap-text Online & Settings\ntap-text Sign in\nwait 0.3\ntap-text Sign in with email\n"
                               "wait 0.3\ntap-node Email\ntype-file " + code + "\nui " + Path("ui.json") + "\n";
    // Written only once the script has been read, as a program running beside the game would.
    EXPECT_EQ(Run(script, [&](app::GameScene&) { std::ofstream(code) << "typed@example.com\r\nsecond line\n"; }), 0);
    const engine::Json ui = ReadJson("ui.json");
    bool typed = false;
    for (const engine::Json& node : ui["nodes"])
        typed = typed || (node.value("name", "") == "Email" && node.value("text", "") == "typed@example.com");
    EXPECT_TRUE(typed) << "the first line, without its line end";
}

TEST_F(ScriptRun, StopsWithStatus1WhenACommandCannotBeCarriedOut) {
    EXPECT_EQ(Run("tap-node NoSuchButton\nstate " + Path("s.json") + "\n"), 1);
    EXPECT_FALSE(std::filesystem::exists(folder / "s.json")) << "nothing after the failed line runs";
    // 999 is a whole number and passes the parser; the line fails only when it runs, as the island
    // has no such sector. That is why 1 is expected and not Run's -1.
    EXPECT_EQ(Run("tap-sector 999\n"), 1);
    EXPECT_EQ(Run("tap-text No such label\n"), 1);
    EXPECT_EQ(Run("type-file " + Path("missing.txt") + "\n"), 1);
}

}  // namespace
}  // namespace app_test
