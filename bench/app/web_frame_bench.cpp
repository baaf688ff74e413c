// CPU per frame of the browser game against the desktop's, at 1080 x 1920, on the title and in a
// level-1 battle. Each side is the real program run for a fixed number of frames (the page in headless
// Chromium, the desktop headless, drawing every frame), both with SDL's software renderer, fixed 1/60 s steps
// and the browser's assets; each times its own frames' work from inside and says it in its log ("frame work:
// ... ms a frame", over the run's second half), which the bench reads from the page's console and from
// the desktop's standard error. A run is one iteration: a browser cannot be restarted inside the
// benchmark's timing loop, so the figure each iteration reports is the program's own, given as manual
// time.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "battle/game_map.h"
#include "support/island.h"
#include "web/browser.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kSize = "1080x1920";
constexpr const char* kFrames = "600";

// The play-test script of the battle: play, then a march from the castle to a neighbour, then the
// battle goes on past the run's last frame.
std::string BattleScript() {
    const auto [from, to] = test_support::CastleAndNeighbour(battle::GameMap::Generate(1, 80, 0));
    return "tap-node Btn_PLAY\nwait-state Playing 30\ndrag-sector " + std::to_string(from) + " " +
           std::to_string(to) + "\nwait 60\n";
}

// The figure of a "frame work: X ms a frame" line in `log`, or a negative number without one.
double FrameWorkMs(const std::string& log) {
    const auto at = log.find("frame work: ");
    if (at == std::string::npos) return -1;
    return std::stod(log.substr(at + 12));
}

// The assets the browser's pack holds: of the intro only its poster.
fs::path BrowserAssets(const fs::path& folder) {
    const fs::path assets = folder / "assets";
    fs::create_directories(assets / "Video");
    fs::copy(fs::path(BRAKMOOR_SOURCE_ASSETS) / "Sfx", assets / "Sfx", fs::copy_options::overwrite_existing);
    fs::copy(fs::path(BRAKMOOR_SOURCE_ASSETS) / "Documents", assets / "Documents",
             fs::copy_options::overwrite_existing);
    fs::copy(fs::path(BRAKMOOR_SOURCE_ASSETS) / "Video" / "IntroPoster.png", assets / "Video",
             fs::copy_options::overwrite_existing);
    return assets;
}

// The desktop game's own figure for one run, or a negative number.
double DesktopRun(const fs::path& folder, bool battle) {
    fs::remove_all(folder / "desktop");
    fs::create_directories(folder / "desktop");
    // Headless, so no pacing sleeps inside a frame; the screenshot makes a script run draw every frame,
    // as the page does.
    std::vector<std::string> args = {BRAKMOOR_GAME_BINARY,
                                     "--headless",
                                     "--offline",
                                     "--renderer",
                                     "software",
                                     "--frames",
                                     kFrames,
                                     "--size",
                                     kSize,
                                     "--screenshot",
                                     (folder / "last.png").string()};
    if (battle) {
        const fs::path script = folder / "battle.txt";
        std::FILE* out = std::fopen(script.c_str(), "w");
        if (!out) return -1;
        std::fputs(BattleScript().c_str(), out);
        std::fclose(out);
        args.insert(args.end(), {"--script", script.string()});
    }
    int pipe[2];
    if (::pipe(pipe) != 0) return -1;
    const fs::path assets = BrowserAssets(folder);
    const pid_t child = fork();
    if (child == 0) {
        ::dup2(pipe[1], STDERR_FILENO);
        ::close(pipe[0]);
        ::close(pipe[1]);
        ::setenv("BRAKMOOR_DATA_DIR", (folder / "desktop").c_str(), 1);
        ::setenv("BRAKMOOR_ASSETS", assets.c_str(), 1);
        std::vector<char*> argv;
        for (std::string& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        ::execv(BRAKMOOR_GAME_BINARY, argv.data());
        _exit(127);
    }
    ::close(pipe[1]);
    std::string log;
    if (FILE* lines = ::fdopen(pipe[0], "r")) {
        char line[512];
        while (std::fgets(line, sizeof line, lines)) log += line;
        std::fclose(lines);
    }
    ::waitpid(child, nullptr, 0);
    return FrameWorkMs(log);
}

// Why the browser's side cannot run here, or "".
std::string BrowserMissing() {
    if (std::string(BRAKMOOR_WEB_SITE).empty() || !fs::exists(fs::path(BRAKMOOR_WEB_SITE) / "brakmoor.wasm"))
        return "no browser build here (./test --web builds one)";
    if (web_test::Installed("chromium").empty() || web_test::Installed("chromedriver").empty())
        return "no chromium and chromedriver (./test --web installs them)";
    return "";
}

// The page's own figure for one run, served by the game server as ./run web serves it, or a negative
// number with the reason in `error`.
double BrowserRun(const fs::path& folder, bool battle, std::string& error) {
    const int port = web_test::FreeLoopbackPort();
    web_test::ChildProcess server({BRAKMOOR_SERVER_PROGRAM, "--bind", "127.0.0.1", "--port",
                                   std::to_string(port), "--data", (folder / "server").string(), "--web",
                                   BRAKMOOR_WEB_SITE});
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!web_test::Listening(port) && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    fs::remove_all(folder / "profile");
    web_test::Browser browser(folder / "profile");
    if (!browser.Ok()) {
        error = browser.Error();
        return -1;
    }
    const std::string page = "http://127.0.0.1:" + std::to_string(port) + "/index.html?arg=--offline";
    if (battle) {
        // A script is read when the game starts: it goes into the page's storage first.
        if (!browser.Navigate(page + "&arg=--frames&arg=1") ||
            !browser.WaitUntil("Module.brakmoorStopped", 120)) {
            error = "the page did not start: " + browser.ConsoleLines();
            return -1;
        }
        browser.Execute("FS.writeFile('/data/battle.txt', " + engine::Json(BattleScript()).dump() +
                        "); Module.brakmoorPersist(); return true;");
        browser.WaitUntil("Module.brakmoorPersistedUpTo >= Module.brakmoorPersistRequests", 60);
    }
    std::string url = page + "&arg=--renderer&arg=software&arg=--fixed-step&arg=--frames&arg=" + kFrames +
                      "&arg=--size&arg=" + kSize;
    if (battle) url += "&arg=--script&arg=/data/battle.txt";
    if (!browser.Navigate(url) || !browser.WaitUntil("Module.brakmoorStopped", 300)) {
        error = "the page did not finish its frames: " + browser.ConsoleLines();
        return -1;
    }
    const double ms = FrameWorkMs(browser.ConsoleLines());
    if (ms < 0) error = "the page logged no frame work: " + browser.ConsoleLines();
    return ms;
}

fs::path BenchFolder() {
    return fs::temp_directory_path() / ("brakmoor-web-frame-bench-" + std::to_string(getpid()));
}

// range(0): 0 the title, 1 a level-1 battle.
void BM_BrowserFrame(benchmark::State& state) {
    if (const std::string missing = BrowserMissing(); !missing.empty()) {
        state.SkipWithError(("skipped: " + missing).c_str());
        return;
    }
    const fs::path folder = BenchFolder();
    for (auto _ : state) {
        std::string error;
        const double ms = BrowserRun(folder, state.range(0) == 1, error);
        if (ms < 0) {
            state.SkipWithError(error.c_str());
            break;
        }
        state.SetIterationTime(ms / 1000);
    }
    fs::remove_all(folder);
}

void BM_DesktopFrame(benchmark::State& state) {
    const fs::path folder = BenchFolder();
    for (auto _ : state) {
        const double ms = DesktopRun(folder, state.range(0) == 1);
        if (ms < 0) {
            state.SkipWithError("the desktop game logged no frame work");
            break;
        }
        state.SetIterationTime(ms / 1000);
    }
    fs::remove_all(folder);
}

BENCHMARK(BM_DesktopFrame)
    ->ArgName("battle")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_BrowserFrame)
    ->ArgName("battle")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace
