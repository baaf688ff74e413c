/*
 * Runs real game programs as child processes for the match tests and collects what they leave
 * behind. SignUp prepares a data folder by driving an in-process online client through the
 * mailed-code sign-in, then adds the player. Launch starts the game on that folder with a script,
 * and AllEnded reaps it and stores its exit code. Read, Output and Texts then look at the files
 * the game wrote. A player's pid is above zero exactly while there is a process to reap, and
 * TearDown relies on that.
 */
#include "game_processes.h"

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "engine/frame_time.h"
#include "engine/key_value_store.h"
#include "engine/log.h"
#include "engine/net/network.h"
#include "engine/routine.h"
#include "support/loopback_client.h"
#include "support/mail_outbox.h"

namespace match_test {

using namespace std::chrono_literals;

void GameProcesses::SetUp() {
    engine::Log::SetQuiet(true);
    // Process id and test name together keep test runs going on side by side in separate folders.
    // A failed test leaves its folder, so one with the same name is cleared first.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    folder = fs::temp_directory_path() / ("bm_match_" + std::to_string(::getpid()) + "_" + info->name());
    fs::remove_all(folder);
    fs::create_directories(folder);
}

void GameProcesses::TearDown() {
    // The pid check matters: kill with -1 would signal every process this user may signal. Games
    // end and are reaped before the servers stop and before the folder they write to is deleted.
    for (Player& p : players)
        if (p.pid > 0) {
            ::kill(p.pid, SIGKILL);
            ::waitpid(p.pid, nullptr, 0);
        }
    engine::Routines().StopAll();
    StopServers();
    if (!HasFailure()) fs::remove_all(folder);
}

bool GameProcesses::Pump(online::OnlineServices& net, const std::function<bool()>& done) {
    // The limit is wall-clock time, while each pass advances engine time by a fixed 1/60 s after a
    // sleep of about 1 ms. Engine time can thus run many times faster than the clock, which
    // shortens waits inside routines.
    for (auto giveUp = std::chrono::steady_clock::now() + 15s; !done();) {
        if (std::chrono::steady_clock::now() > giveUp) return false;
        engine::Time().Advance(1.0 / 60);
        engine::Routines().Tick();
        engine::net::MainNetwork().Poll();
        net.Update();
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

void GameProcesses::SignIn(const fs::path& dir, const std::string& address, const std::string& name, int port,
                           const fs::path& outbox) {
    fs::create_directories(dir);
    {
        // The block ends the client, the save and the store, in that order, before the function
        // returns, so the game later opens the folder with no one else using it.
        engine::KeyValueStore store(dir / "settings.json");
        progression::SaveData save(store);
        online::ServerConfig config = test_support::LoopbackClient(port);
        config.ServerKey = serverKey;
        // The games started on this folder send the same key.
        if (serverKey != test_support::LoopbackClient(port).ServerKey)
            store.SetString(online::ServerConfig::ServerKeyKey, serverKey);
        online::OnlineServices net(save, store, config);
        // This shows only that the connection attempt is over; a failed one comes to light in the
        // next step.
        ASSERT_TRUE(Pump(net, [&] { return !net.Client.Connecting(); }));
        bool sent = false;
        std::string failure;
        net.Accounts.EmailSendCode(
            address, [&] { sent = true; }, [&](const std::string& why) { failure = why; });
        // Either callback ends the wait, so a refusal fails at once with its reason and not after
        // 15 s.
        ASSERT_TRUE(Pump(net, [&] { return sent || !failure.empty(); }));
        ASSERT_TRUE(sent) << failure;
        // Empty means no answer yet, which keeps "not answered" apart from "needs no name".
        std::optional<bool> needsName;
        // The outbox is read only after the server confirmed the sending, when the new code is
        // there to be found.
        net.Accounts.EmailVerify(
            address, test_support::LastMailedCode(outbox), [&](bool needs) { needsName = needs; },
            [&](const std::string& why) { failure = why; });
        ASSERT_TRUE(Pump(net, [&] { return needsName || !failure.empty(); }));
        ASSERT_TRUE(needsName) << failure;
        // The caller states its expectation through the name: an empty one stands for an account
        // that already exists.
        ASSERT_EQ(*needsName, !name.empty()) << "a new account asks for a name, an existing one has its own";
        if (*needsName) {
            std::optional<bool> named;
            net.Accounts.ChooseName(name, [&](bool ok) { named = ok; });
            ASSERT_TRUE(Pump(net, [&] { return named.has_value(); }));
            ASSERT_TRUE(*named);
        }
        // Cloud data must have arrived before the save is written, or the game would start from an
        // older state.
        ASSERT_TRUE(Pump(net, [&] { return !net.Sync.Syncing(); }));
        save.Save();
        store.Flush();
    }
    // The routines are shared by the whole process; one left over would run on in the next
    // sign-in's Pump.
    engine::Routines().StopAll();
}

void GameProcesses::SignUp(int index, int port, const fs::path& outbox) {
    Player p;
    p.dir = folder / ("player" + std::to_string(index));
    // Index 0 gives "CmdrA", index 2 "CmdrC".
    p.name = std::string("Cmdr") + static_cast<char>('A' + index);
    // A fatal assertion leaves only the function it stands in. Without this wrapper a player whose
    // sign-in failed would still be added.
    ASSERT_NO_FATAL_FAILURE(
        SignIn(p.dir, "player" + std::to_string(index) + "@example.com", p.name, port, outbox));
    players.push_back(p);
}

progression::SaveData GameProcesses::SavedIn(const fs::path& dir) {
    engine::KeyValueStore store(dir / "settings.json");
    return progression::SaveData::Load(store);
}

void GameProcesses::Launch(Player& p, const std::string& script, int port) {
    const fs::path file = p.dir / "script.txt";
    // The temporary stream closes at the end of the statement, so the script is complete on disk
    // before the game starts.
    std::ofstream(file) << script;
    const std::string server = "http://" + serverAddress + ":" + std::to_string(port);
    std::vector<std::string> args = {BRAKMOOR_PROGRAM, "--headless", "--realtime", "--server",
                                     server,           "--script",   file.string()};
    // Behind its own link: the game runs inside that network namespace.
    if (!p.netns.empty()) args.insert(args.begin(), {"ip", "netns", "exec", p.netns});
    // From here two processes run the code: the child sees 0 and becomes the game, the parent
    // keeps the child's id.
    p.pid = ::fork();
    if (p.pid == 0) {
        ::setenv("BRAKMOOR_DATA_DIR", p.dir.c_str(), 1);
        // The redirected stream survives the exec and becomes the game's stderr. Mode "w" empties
        // the file, so a second launch replaces the output of the first.
        std::freopen((p.dir / "output.txt").c_str(), "w", stderr);
        std::vector<char*> argv;
        // The pointers lead into args, which stays unchanged until the exec replaces the process.
        // The list must end with a null pointer.
        for (std::string& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        // Reached only when the exec failed. _Exit skips destructors and exit handlers, which
        // belong to the test process this child is a copy of. AllEnded reports the 127 as the
        // status.
        std::_Exit(127);
    }
}

bool GameProcesses::AllEnded(double seconds) {
    // One deadline for all players together: 2.5 gives 2500 ms from now, however many are waited
    // for.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(long(seconds * 1000));
    for (Player& p : players) {
        while (p.pid > 0) {
            int status = 0;
            // WNOHANG returns 0 while the game still runs. This comes before the deadline check,
            // so a game that has already ended is collected even when time is up.
            if (::waitpid(p.pid, &status, WNOHANG) == p.pid) {
                // An exit code is 0 to 255, so -1 marks a game ended by a signal.
                p.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                // The system may reuse the id once it is reaped, so it is dropped here and
                // TearDown cannot hit a stranger.
                p.pid = -1;
            } else if (std::chrono::steady_clock::now() > giveUp) {
                return false;
            } else {
                std::this_thread::sleep_for(50ms);
            }
        }
    }
    return true;
}

bool GameProcesses::WaitFor(const std::function<bool()>& done, std::chrono::seconds limit) {
    // Unlike Pump this drives no engine frames, so it suits conditions met by other processes or
    // the server's own threads.
    for (auto giveUp = std::chrono::steady_clock::now() + limit; !done();) {
        if (std::chrono::steady_clock::now() > giveUp) return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

engine::Json GameProcesses::Read(const Player& p, const std::string& name) {
    std::ifstream in(p.dir / name);
    std::stringstream text;
    text << in.rdbuf();
    auto json = engine::ParseObject(text.str());
    // A missing file reads as empty text and fails here too. The failure is not fatal: the caller
    // gets an empty object and carries on, with the game's output in the message.
    EXPECT_TRUE(json) << "no JSON in " << (p.dir / name) << "\n" << Output(p);
    return json.value_or(engine::Json::object());
}

std::string GameProcesses::Output(const Player& p) {
    std::ifstream in(p.dir / "output.txt");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string GameProcesses::Texts(const engine::Json& ui) {
    std::string all;
    for (const auto& node : ui["nodes"])
        if (node.contains("text")) all += node["text"].get<std::string>() + "\n";
    return all;
}

std::string ToTheResult(const Player& p) {
    // The files are written after the Result state is reached and before quitting, so they exist
    // once AllEnded has seen a clean exit. Text put in front must end with a line break.
    return "wait-state Result 300\nstate " + p.File("end.json") + "\nui " + p.File("end-ui.json") +
           "\nquit\n";
}

std::string IntoQuickMatch(const Player& p) {
    // start.json appears only once the battle runs, so tests also wait for the file as a signal.
    // The closing line break lets the next command be appended directly.
    return "wait-online 60\ntap-node Btn_MULTIPLAYER\nwait 0.5\ntap-node Btn_Quick Match\nwait-state Playing "
           "120\n"
           "state " +
           p.File("start.json") + "\n";
}

}  // namespace match_test
