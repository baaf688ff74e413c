// Every way the desktop game ends stores the progress first: the window's close button, SDL's quit
// event, Ctrl-C and SIGTERM, a script's quit, the last of --frames. Each run plays the first level
// through a script, takes a neutral sector (+10 points) and then ends one of those ways; the settings
// store in the run's own data folder must hold the points afterwards.
#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "battle/game_map.h"
#include "battle/rules.h"
#include "engine/frame_time.h"
#include "engine/json.h"
#include "engine/key_value_store.h"
#include "engine/routine.h"
#include "progression/save_data.h"

namespace app_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// How a run is brought to its end.
enum class Ending {
    ScriptQuit,  // the script's `quit`
    LastFrame,   // --frames runs out while the script still waits
    Signal,      // a signal to the real program, from outside
    SdlEvent,    // an event in SDL's queue, as the desktop sends it
};

struct Case {
    const char* name;
    Ending ending;
    bool pauseFirst;  // the script pauses the battle before it is ended
    int what = 0;     // the signal number, or the SDL event
    int status = 0;   // the exit status the run ends with
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

// The first level's castle and the neutral neighbour that falls most easily to half its troops.
std::pair<int, int> CastleAndWeakNeighbour() {
    const battle::GameMap map = battle::GameMap::Generate(1, 80, 0);
    const battle::Rules rules = battle::Rules::For(1, progression::SaveData());
    for (const battle::Sector& castle : map.Sectors) {
        if (castle.Owner != battle::Owner::Player || castle.Kind != battle::SectorKind::HQ) continue;
        const battle::Sector* weakest = nullptr;
        auto defence = [&](const battle::Sector* s) { return s->Troops * s->DefenseMultiplier(rules); };
        for (const battle::Sector* n : castle.Neighbors)
            if (n->Owner == battle::Owner::Neutral && (!weakest || defence(n) < defence(weakest)))
                weakest = n;
        if (weakest) return {castle.Id, weakest->Id};
    }
    ADD_FAILURE() << "the first level has no castle with a neutral neighbour";
    return {0, 0};
}

class ShutdownTest : public ::testing::TestWithParam<Case> {
  protected:
    fs::path folder =
        fs::temp_directory_path() / ("bm_shutdown_" + std::to_string(::getpid()) + "_" + GetParam().name);
    fs::path data = folder / "data";
    fs::path ready = folder / "ready.json";
    fs::path script = folder / "play.txt";

    void SetUp() override {
        fs::remove_all(folder);
        fs::create_directories(data);
    }
    void TearDown() override { fs::remove_all(folder); }

    // Plays, takes the sector, pauses if asked, writes the ready file; then quits, or waits far longer
    // than any test runs and fails (status 1) if nothing else ended it.
    void WriteScript(const Case& c) {
        const auto [castle, target] = CastleAndWeakNeighbour();
        std::ofstream out(script);
        out << "tap-node Btn_PLAY\nwait 0.5\n"
            << "drag-sector " << castle << " " << target << "\nwait 3\n";
        if (c.pauseFirst) out << "tap-node Btn_II\nwait 0.2\n";
        out << "state " << ready.string() << "\n";
        out << (c.ending == Ending::ScriptQuit ? "quit\n" : "wait 600\ntap-node never-there\n");
    }

    std::vector<std::string> Arguments(const Case& c) {
        std::vector<std::string> args = {"brakmoor", "--headless", "--script", script.string()};
        if (c.ending == Ending::LastFrame) args.insert(args.end(), {"--frames", "400"});
        return args;
    }

    // The points in the run's settings store; none while there is no store or no save in it.
    std::optional<int> StoredPoints() {
        if (!fs::exists(data / "settings.json")) return std::nullopt;
        engine::KeyValueStore store(data / "settings.json");
        if (!store.HasKey(progression::SaveData::StorageKey)) return std::nullopt;
        return progression::SaveData::Load(store).points;
    }
    int PointsAtReady() {
        std::ifstream in(ready);
        std::stringstream text;
        text << in.rdbuf();
        auto state = engine::ParseObject(text.str());
        return state ? state->value("points", -1) : -1;
    }

    // Waits up to a minute for the script to reach the ready point; false when `gone` says the run is over.
    bool WaitForReady(const std::function<bool()>& gone) {
        for (auto until = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < until;) {
            if (PointsAtReady() >= 0) return true;  // the whole state file is written
            if (gone()) return false;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }

    // What the store holds when the script is ready, before the run is ended.
    std::optional<int> pointsBeforeTheEnd;
    void NoteReady() { pointsBeforeTheEnd = StoredPoints(); }

    // The real program as a child process in its own data folder; `signal` (if any) goes to it once
    // the script is ready. Its exit status, or -1 when it died of a signal or never ended.
    int RunProgram(const Case& c, int signal) {
        const std::vector<std::string> args = Arguments(c);
        const pid_t child = ::fork();
        if (child == 0) {
            ::setenv("BRAKMOOR_DATA_DIR", data.c_str(), 1);
            std::freopen((folder / "output.txt").c_str(), "w", stderr);
            std::vector<char*> argv;
            for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
            argv.push_back(nullptr);
            ::execv(BRAKMOOR_PROGRAM, argv.data());
            std::_Exit(127);
        }
        int status = 0;
        auto ended = [&] { return ::waitpid(child, &status, WNOHANG) == child; };
        bool over = false;
        if (WaitForReady([&] { return over = ended(); })) {
            NoteReady();
            if (signal) ::kill(child, signal);
        }
        for (auto until = std::chrono::steady_clock::now() + 60s; !over;) {
            if ((over = ended())) break;
            if (std::chrono::steady_clock::now() > until) {
                ::kill(child, SIGKILL);
                ::waitpid(child, &status, 0);
                return -1;
            }
            std::this_thread::sleep_for(10ms);
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // The program's own start, frames and way out in this process; once the script is ready, another
    // thread puts `type` into SDL's event queue, as the desktop would.
    int RunHere(const Case& c, Uint32 type) {
        const std::string previous = std::getenv("BRAKMOOR_DATA_DIR") ? std::getenv("BRAKMOOR_DATA_DIR") : "";
        ::setenv("BRAKMOOR_DATA_DIR", data.c_str(), 1);
        std::vector<std::string> args = Arguments(c);
        std::vector<char*> argv;
        for (std::string& arg : args) argv.push_back(arg.data());
        app::Options options;
        EXPECT_FALSE(app::ParseOptions(static_cast<int>(argv.size()), argv.data(), options));

        std::atomic<bool> over = false;
        std::thread desktop([&] {
            if (!WaitForReady([&] { return over.load(); })) return;
            NoteReady();
            SDL_Event event{};
            event.type = type;
            if (type == SDL_WINDOWEVENT) event.window.event = SDL_WINDOWEVENT_CLOSE;
            SDL_PushEvent(&event);
        });
        const int status = app::App(options).Run();
        over = true;
        desktop.join();
        // What the run left behind in this process's clocks and routines.
        engine::Routines().StopAll();
        engine::Time().SetTimeScale(1);
        ::setenv("BRAKMOOR_DATA_DIR", previous.c_str(), 1);
        return status;
    }
};

TEST_P(ShutdownTest, StoresThePointsEarnedWhicheverWayTheGameEnds) {
    const Case& c = GetParam();
    WriteScript(c);
    int status = 0;
    switch (c.ending) {
        case Ending::ScriptQuit:
        case Ending::LastFrame:
            status = RunProgram(c, 0);
            break;
        case Ending::Signal:
            status = RunProgram(c, c.what);
            break;
        case Ending::SdlEvent:
            status = RunHere(c, static_cast<Uint32>(c.what));
            break;
    }
    EXPECT_EQ(status, c.status);
    ASSERT_TRUE(fs::exists(ready)) << "the script never reached its end point";
    const int earned = PointsAtReady();
    ASSERT_GE(earned, 10) << "the script did not take the sector";
    if (c.ending == Ending::Signal || c.ending == Ending::SdlEvent) {
        // These runs waited for their end: pausing alone wrote the record; a running battle had not.
        if (c.pauseFirst)
            EXPECT_EQ(pointsBeforeTheEnd, earned) << "pausing stores the points";
        else
            EXPECT_FALSE(pointsBeforeTheEnd) << "nothing was stored before the end";
    }
    const std::optional<int> stored = StoredPoints();
    ASSERT_TRUE(stored) << "no save in the store after the game ended";
    EXPECT_GE(*stored, earned);
}

INSTANTIATE_TEST_SUITE_P(
    EveryWayOut, ShutdownTest,
    ::testing::Values(Case{"ScriptQuit", Ending::ScriptQuit, false},
                      Case{"ScriptQuitWhilePaused", Ending::ScriptQuit, true},
                      Case{"LastOfTheFrames", Ending::LastFrame, false},
                      Case{"CtrlC", Ending::Signal, false, SIGINT, 128 + SIGINT},
                      Case{"SigtermWhilePaused", Ending::Signal, true, SIGTERM, 128 + SIGTERM},
                      Case{"SdlQuit", Ending::SdlEvent, false, SDL_QUIT},
                      Case{"WindowClose", Ending::SdlEvent, false, SDL_WINDOWEVENT},
                      Case{"WindowCloseWhilePaused", Ending::SdlEvent, true, SDL_WINDOWEVENT}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace app_test
