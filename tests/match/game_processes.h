#pragma once
// Real game processes for the match tests: players' data folders signed in as the sign-in screens leave
// them, the game (headless, paced to the wall clock) started on one with a play-test script against a
// server on a loopback port, and what it wrote.
#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/json.h"
#include "online/online_services.h"
#include "progression/save_data.h"

namespace match_test {

namespace fs = std::filesystem;

struct Player {
    fs::path dir;
    std::string name;
    pid_t pid = -1;
    int status = -1;
    // The network namespace the game runs in (behind its own link); empty: this machine's own.
    std::string netns{};

    std::string File(const std::string& name) const { return (dir / name).string(); }
};

class GameProcesses : public ::testing::Test {
  protected:
    fs::path folder;
    std::vector<Player> players;
    // Where the games and the sign-ups find the server, and the key they send it.
    std::string serverAddress = "127.0.0.1";
    std::string serverKey = "defaultkey";

    void SetUp() override;
    // Ends the games still running, then the servers (StopServers), and keeps the folder of a failed test.
    void TearDown() override;
    virtual void StopServers() {}

    // Frames of this process's own client until `done`, for at most 15 s of the wall clock.
    static bool Pump(online::OnlineServices& net, const std::function<bool()>& done);

    // Signs `address` in from the data folder `dir` on the server at `port`, with the code that server
    // mailed to `outbox`, as the sign-in screens do: the game started on the folder resumes the sign-in.
    // A new account takes the commander name `name`; an existing one brings its cloud save.
    void SignIn(const fs::path& dir, const std::string& address, const std::string& name, int port,
                const fs::path& outbox);
    // Player `index` with a new account ("player<index>@example.com", commander "Cmdr" + letter).
    void SignUp(int index, int port, const fs::path& outbox);
    // The save stored in a data folder.
    static progression::SaveData SavedIn(const fs::path& dir);

    // The game in the player's data folder, playing `script` against the server at `port`.
    void Launch(Player& p, const std::string& script, int port);
    // Waits for every game to end; false when one is still running after `seconds`.
    bool AllEnded(double seconds);
    static bool WaitFor(const std::function<bool()>& done, std::chrono::seconds limit);

    static engine::Json Read(const Player& p, const std::string& name);
    static std::string Output(const Player& p);
    // All the texts of an interface dump, one a line.
    static std::string Texts(const engine::Json& ui);
};

// The end of a player's script: the result, as the screen and the save show it.
std::string ToTheResult(const Player& p);
// The start of a player's script: online, into a Quick Match, until the battle runs.
std::string IntoQuickMatch(const Player& p);

}  // namespace match_test
