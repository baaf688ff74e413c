// The game built for the browser, in Debian's headless Chromium: it draws the title a desktop run draws,
// a level-1 battle played by pointer events captures a sector, and a reload keeps the points. The rest
// of the game is the desktop suite's: the code above the platform layer is the same.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "battle/game_map.h"
#include "engine/base64.h"
#include "support/island.h"
#include "online/identity_provider.h"
#include "support/mail_outbox.h"
#include "support/test_folder.h"
#include "web/browser.h"

namespace web_test {
namespace {

namespace fs = std::filesystem;

// Runs the desktop game with these arguments and extra variables; its exit status.
int RunDesktop(std::vector<std::string> args, const std::vector<std::pair<std::string, std::string>>& env) {
    args.insert(args.begin(), BRAKMOOR_PROGRAM);
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
        execv(BRAKMOOR_PROGRAM, argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A decoded picture as 8-bit RGBA.
struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;
};

std::optional<Picture> DecodePng(const std::string& bytes) {
    SDL_Surface* loaded = IMG_Load_RW(SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size())), 1);
    if (!loaded) return std::nullopt;
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    if (!rgba) return std::nullopt;
    Picture picture{rgba->w, rgba->h, {}};
    for (int y = 0; y < rgba->h; ++y) {
        const auto* row = static_cast<const std::uint8_t*>(rgba->pixels) + y * rgba->pitch;
        picture.rgba.insert(picture.rgba.end(), row, row + rgba->w * 4);
    }
    SDL_FreeSurface(rgba);
    return picture;
}

std::string ReadFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The share of pixels whose colour differs by more than `threshold` in some channel.
double ShareDiffering(const Picture& a, const Picture& b, int threshold) {
    std::size_t differing = 0;
    for (std::size_t i = 0; i < a.rgba.size(); i += 4)
        for (std::size_t c = 0; c < 3; ++c)
            if (std::abs(a.rgba[i + c] - b.rgba[i + c]) > threshold) {
                ++differing;
                break;
            }
    return static_cast<double>(differing) / (a.rgba.size() / 4);
}

// A play-test script's e-mail sign-in: the code is read from `codeFile` once it holds a line.
std::string SignInScript(const std::string& email, const std::string& name, const std::string& codeFile) {
    return "tap-text Online & Settings\nwait 0.5\ntap-text Sign in\nwait 0.5\ntap-text Sign in with email\n"
           "wait 0.5\ntap-node Email\ntype " + email + "\ntap-text Send code\nwait-file " + codeFile +
           " 60\nwait-node Code 60\ntap-node Code\ntype-file " + codeFile +
           "\ntap-text Verify and sign in\nwait-text Continue 60\ntap 540 960\ntype " + name +
           "\ntap-text Continue\nwait-online 60\nwait-synced 60\n";
}

// The code of the `count`th mail in the server's outbox, once it is there.
std::string MailedCode(const fs::path& outbox, std::size_t count) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < giveUp) {
        std::error_code ec;
        std::size_t mails = 0;
        for (auto it = fs::directory_iterator(outbox, ec); !ec && it != fs::directory_iterator(); ++it) ++mails;
        if (mails >= count) return test_support::LastMailedCode(outbox);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return "";
}

// A JavaScript string literal of `text`.
std::string Quoted(const std::string& text) {
    return engine::Json(text).dump();
}

class BrowserGame : public testing::Test {
  protected:
    void SetUp() override {
        const fs::path site = BRAKMOOR_WEB_SITE;
        if (site.empty() || !fs::exists(site / "brakmoor.wasm"))
            GTEST_SKIP() << "no browser build here (./test --web builds one)";
        if (Installed("chromium").empty() || Installed("chromedriver").empty())
            GTEST_SKIP() << "no chromium and chromedriver (./test --web installs them)";
        // The game server serves the page, as ./run web does.
        port = FreeLoopbackPort();
        server = std::make_unique<ChildProcess>(
            [&] {
                std::vector<std::string> args{BRAKMOOR_SERVER_PROGRAM, "--bind", "127.0.0.1", "--port",
                                              std::to_string(port), "--data", (folder / "server").string(),
                                              "--web", site.string()};
                args.insert(args.end(), serverOptions.begin(), serverOptions.end());
                return args;
            }());
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!Listening(port) && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_TRUE(Listening(port)) << "the page's server did not start";
        browser = std::make_unique<Browser>(folder / "profile");
        ASSERT_TRUE(browser->Ok()) << browser->Error();
    }

    std::string Origin() const { return "http://127.0.0.1:" + std::to_string(port); }

    // Loads the page with these game options (offline unless `online`) and waits for its first frame.
    void Open(const std::vector<std::string>& options, bool online = false) {
        std::string url = Origin() + "/index.html?arg=" + (online ? "--server&arg=" + Origin() : "--offline");
        for (const std::string& option : options) url += "&arg=" + option;
        ASSERT_TRUE(browser->Navigate(url)) << browser->Error();
        ASSERT_TRUE(browser->WaitUntil("Module.brakmoorFrames > 0", 60)) << browser->ConsoleLines();
    }

    // A file of the page's data folder, or "" while it does not exist.
    std::string PageFile(const std::string& path) {
        auto text = browser->Execute("try { return FS.readFile(" + Quoted(path) +
                                     ", {encoding: 'utf8'}); } catch (e) { return ''; }");
        return text && text->is_string() ? text->get<std::string>() : "";
    }

    // Writes a file into the page's data folder and waits until the browser's storage holds it.
    void StoreInPage(const std::string& path, const std::string& text) {
        ASSERT_TRUE(browser->Execute("FS.writeFile(" + Quoted(path) + ", " + Quoted(text) +
                                     "); Module.brakmoorPersist(); return true;"));
        ASSERT_TRUE(browser->WaitUntil("Module.brakmoorPersistedUpTo >= Module.brakmoorPersistRequests", 30));
    }

    test_support::TestFolder folder;
    // More of the game server's options, set before SetUp.
    std::vector<std::string> serverOptions;
    int port = 0;
    std::unique_ptr<ChildProcess> server;
    std::unique_ptr<Browser> browser;
};

// Both draw in SDL's software renderer at the same size and step time alike, from the same assets
// (the browser's pack: of the intro only its poster, so the desktop run gets no clips either and shows
// the poster as the browser does). Not every pixel is equal: the desktop's SDL_ttf shapes text with
// HarfBuzz, the browser's does not, and the two C libraries' maths differ in the last bits, which moves
// a drifting cloud by a pixel. A wrong frame (no poster, the title under it, another screen) differs in
// far more than the share allowed here.
TEST_F(BrowserGame, TheIntrosPosterAndThenTheTitleAreTheFramesTheDesktopDraws) {
    const fs::path assets = folder / "assets";
    fs::create_directories(assets / "Video");
    fs::copy(fs::path(BRAKMOOR_SOURCE_ASSETS) / "Sfx", assets / "Sfx");
    fs::copy(fs::path(BRAKMOOR_SOURCE_ASSETS) / "Documents", assets / "Documents");
    fs::copy(fs::path(BRAKMOOR_SOURCE_ASSETS) / "Video" / "IntroPoster.png", assets / "Video");
    // Half a second in, the poster; at 5 s, past the 4 s it stands and its fade, the title.
    for (const char* frames : {"30", "300"}) {
        SCOPED_TRACE(frames);
        Open({"--renderer", "software", "--fixed-step", "--frames", frames});
        ASSERT_TRUE(browser->WaitUntil("Module.brakmoorStopped", 60)) << browser->ConsoleLines();
        auto shown = browser->Execute(
            "var c = document.getElementById('canvas'); return [c.width, c.height, c.toDataURL('image/png')];");
        ASSERT_TRUE(shown && shown->is_array() && shown->size() == 3);
        const int width = (*shown)[0], height = (*shown)[1];
        const std::string url = (*shown)[2];
        auto page = DecodePng(engine::Base64Decode(url.substr(url.find(',') + 1)).value_or(""));
        ASSERT_TRUE(page);
        ASSERT_EQ(page->width, width);

        const fs::path screenshot = folder / (std::string("desktop-") + frames + ".png");
        ASSERT_EQ(RunDesktop({"--offline", "--screenshot", screenshot.string(), "--frames", frames, "--size",
                              std::to_string(width) + "x" + std::to_string(height)},
                             {{"BRAKMOOR_ASSETS", assets.string()},
                              {"BRAKMOOR_DATA_DIR", (folder / (std::string("desktop-") + frames)).string()}}),
                  0);
        auto desktop = DecodePng(ReadFile(screenshot));
        ASSERT_TRUE(desktop);
        ASSERT_EQ(desktop->width, page->width);
        ASSERT_EQ(desktop->height, page->height);
        EXPECT_LT(ShareDiffering(*page, *desktop, 64), 0.03);
        EXPECT_LT(ShareDiffering(*page, *desktop, 8), 0.06);
    }
}

TEST_F(BrowserGame, ABattleByPointerCapturesASectorAndAReloadKeepsThePoints) {
    const auto [from, to] = test_support::CastleAndNeighbour(battle::GameMap::Generate(1, 80, 0));

    // The play-test scripts go into the page's storage first: a script is read when the game starts.
    std::ostringstream battle;
    battle << "tap-node Btn_PLAY\nwait-state Playing 30\ndrag-sector " << from << " " << to << "\n";
    for (int i = 0; i < 240; ++i) battle << "wait 0.25\nstate /data/battle.json\n";
    Open({"--frames", "1"});
    StoreInPage("/data/battle.txt", battle.str());
    StoreInPage("/data/after.txt", "state /data/after.json\n");

    Open({"--script", "/data/battle.txt"});
    const std::string captured = "JSON.parse(FS.readFile('/data/battle.json', {encoding: 'utf8'})).sectors[" +
                                 std::to_string(to) + "].owner === 'Player'";
    ASSERT_TRUE(browser->WaitUntil(captured, 90)) << PageFile("/data/battle.json") << browser->ConsoleLines();
    auto state = engine::ParseObject(PageFile("/data/battle.json"));
    ASSERT_TRUE(state);
    const int points = (*state)["points"];
    EXPECT_GT(points, 0);

    // The player leaves the page: the game banks its points and the page keeps them.
    ASSERT_TRUE(browser->Execute(
        "Object.defineProperty(document, 'visibilityState', {configurable: true, get: () => 'hidden'});"
        "Object.defineProperty(document, 'hidden', {configurable: true, get: () => true});"
        "document.dispatchEvent(new Event('visibilitychange')); return true;"));
    ASSERT_TRUE(browser->WaitUntil("FS.readFile('/data/settings.json', {encoding: 'utf8'}).includes('\\\\\"points\\\\\":" +
                                       std::to_string(points) + "')",
                                   30))
        << PageFile("/data/settings.json");
    ASSERT_TRUE(browser->WaitUntil("Module.brakmoorPersistedUpTo >= Module.brakmoorPersistRequests", 30));

    Open({"--script", "/data/after.txt"});
    ASSERT_TRUE(browser->WaitUntil("FS.readFile('/data/after.json', {encoding: 'utf8'}).length > 0", 30));
    auto after = engine::ParseObject(PageFile("/data/after.json"));
    ASSERT_TRUE(after);
    EXPECT_EQ((*after)["points"], points);
}

// The page calls the server it came from: the commander asks for a code, reads it from the mail and
// types it in, picks a name, and the game goes online and syncs.
TEST_F(BrowserGame, SignsInByEmailWithTheMailedCode) {
    Open({"--frames", "1"});
    StoreInPage("/data/signin.txt",
                SignInScript("ana@example.com", "Ana", "/data/code.txt") + "state /data/signed-in.json\n");

    Open({"--script", "/data/signin.txt"}, true);
    const std::string code = MailedCode(folder / "server" / "outbox", 1);
    ASSERT_EQ(code.size(), 6u) << browser->ConsoleLines();
    ASSERT_TRUE(browser->Execute("FS.writeFile('/data/code.txt', " + Quoted(code + "\n") + "); return true;"));
    // The script writes its state only once the game is online and synced.
    EXPECT_TRUE(browser->WaitUntil("FS.readFile('/data/signed-in.json', {encoding: 'utf8'}).length > 0", 90))
        << browser->ConsoleLines();
}

// A commander in the browser and one on the desktop, each signed in by e-mail, meet in one Quick Match
// of the server that served the page: both play on the same island.
TEST_F(BrowserGame, MeetsADesktopPlayerInAQuickMatchOnOneIsland) {
    // From the settings screen the sign-in ends on, back to the title and into the match.
    const std::string quickMatch = "key Escape\nwait 0.5\ntap-node Btn_MULTIPLAYER\nwait 0.5\n"
                                   "tap-node Btn_Quick Match\nwait-state Playing 180\nstate ";
    Open({"--frames", "1"});
    StoreInPage("/data/match.txt", SignInScript("ana@example.com", "Ana", "/data/code.txt") +
                                       "state /data/signed-in.json\n" + quickMatch + "/data/start.json\n");
    Open({"--script", "/data/match.txt"}, true);
    const fs::path outbox = folder / "server" / "outbox";
    const std::string browserCode = MailedCode(outbox, 1);
    ASSERT_EQ(browserCode.size(), 6u) << browser->ConsoleLines();
    ASSERT_TRUE(browser->Execute("FS.writeFile('/data/code.txt', " + Quoted(browserCode + "\n") + "); return true;"));
    ASSERT_TRUE(browser->WaitUntil("FS.readFile('/data/signed-in.json', {encoding: 'utf8'}).length > 0", 90))
        << browser->ConsoleLines();

    // The desktop player signs in while the browser's waits in the Quick Match.
    const fs::path desktop = folder / "desktop";
    fs::create_directories(desktop);
    std::ofstream(desktop / "match.txt") << SignInScript("bo@example.com", "Bo", (desktop / "code.txt").string())
                                         << quickMatch << (desktop / "start.json").string() << "\nquit\n";
    std::promise<int> ended;
    std::thread game([&] {
        ended.set_value(RunDesktop({"--headless", "--realtime", "--server", Origin(), "--script",
                                    (desktop / "match.txt").string()},
                                   {{"BRAKMOOR_DATA_DIR", desktop.string()}}));
    });
    const std::string desktopCode = MailedCode(outbox, 2);
    std::ofstream(desktop / "code.txt.part") << desktopCode << "\n";
    fs::rename(desktop / "code.txt.part", desktop / "code.txt");
    game.join();
    ASSERT_EQ(ended.get_future().get(), 0) << "the desktop player's script failed:\n"
                                            << ReadFile(desktop / "brakmoor.log");

    ASSERT_TRUE(browser->WaitUntil("FS.readFile('/data/start.json', {encoding: 'utf8'}).length > 0", 60))
        << browser->ConsoleLines();
    auto inBrowser = engine::ParseObject(PageFile("/data/start.json"));
    auto onDesktop = engine::ParseObject(ReadFile(desktop / "start.json"));
    ASSERT_TRUE(inBrowser && onDesktop);
    EXPECT_TRUE((*inBrowser)["multiplayer"]);
    EXPECT_TRUE((*onDesktop)["multiplayer"]);
    EXPECT_NE((*inBrowser)["me"], (*onDesktop)["me"]) << "a side each";
    const engine::Json& a = (*inBrowser)["sectors"];
    const engine::Json& b = (*onDesktop)["sectors"];
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i]["col"], b[i]["col"]) << i;
        EXPECT_EQ(a[i]["row"], b[i]["row"]) << i;
        EXPECT_EQ(a[i]["kind"], b[i]["kind"]) << i;
    }
}

// Google sign-in in a popup against the tests' own identity provider on loopback: the provider sends the
// popup back to the game's redirect page, which hands the code to the game's page, which exchanges it
// with its PKCE verifier and no client secret; the server trusts the provider's keys, makes the
// account and the game asks for a name.
class BrowserGameGoogleSignIn : public BrowserGame {
  protected:
    static constexpr const char* ClientId = "brakmoor-test.apps.example.com";
    onlinetest::IdentityProvider provider{ClientId, "commander@gmail.com", "google-subject-1"};

    void SetUp() override {
        fs::create_directories(folder.Path());
        provider.WriteJwks(folder / "jwks.json");
        serverOptions = {"--google-client-ids", ClientId, "--google-jwks-file", (folder / "jwks.json").string()};
        BrowserGame::SetUp();
    }
};

TEST_F(BrowserGameGoogleSignIn, ANewAccountSignsInThroughThePopupAndIsAskedForAName) {
    Open({"--frames", "1"});
    // The page's settings name the provider, as a desktop's do.
    auto settings = engine::ParseObject(PageFile("/data/settings.json")).value_or(engine::Json::object());
    settings["bm_google_client_id"] = ClientId;
    settings["bm_google_auth_url"] = provider.AuthUrl();
    settings["bm_google_token_url"] = provider.TokenUrl();
    StoreInPage("/data/settings.json", settings.dump());
    StoreInPage("/data/google.txt",
                "tap-text Online & Settings\nwait 0.5\ntap-text Sign in\nwait 0.5\ntap-text Sign in with Google\n"
                "wait-text Continue 60\nstate /data/asked-name.json\ntap 540 960\ntype Gorath\n"
                "tap-text Continue\nwait-online 60\nwait-synced 60\nstate /data/signed-in.json\n");

    Open({"--script", "/data/google.txt"}, true);
    ASSERT_TRUE(browser->WaitUntil("FS.readFile('/data/asked-name.json', {encoding: 'utf8'}).length > 0", 90))
        << "the popup's answer: "
        << browser->Execute("return JSON.stringify(Module.brakmoorGoogle || null)").value_or(nullptr).dump() << "\n"
        << browser->ConsoleLines();
    EXPECT_EQ(provider.Refusals(), 0) << "the PKCE verifier matched its challenge";
    auto popup = browser->Execute("return Module.brakmoorGoogle.done === true && Module.brakmoorGoogle.error === ''");
    EXPECT_TRUE(popup && *popup == true) << "the popup's answer came by its message";
    ASSERT_TRUE(browser->WaitUntil("FS.readFile('/data/signed-in.json', {encoding: 'utf8'}).length > 0", 90))
        << browser->ConsoleLines();
    const std::string stored = PageFile("/data/settings.json");
    EXPECT_NE(stored.find(R"(googleEmail\":\"commander@gmail.com)"), std::string::npos) << stored;
    EXPECT_NE(stored.find(R"(signInMethod\":\"google)"), std::string::npos) << stored;
}

}  // namespace
}  // namespace web_test
