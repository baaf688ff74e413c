/*
 * Starts and stops helper processes and speaks the WebDriver protocol to a browser through one of
 * them. The Browser constructor picks a free port, launches the driver on it, polls until the port
 * accepts connections and then opens a session, whose id goes into the path of each later command.
 * Navigation, scripts and log reading all go through Call, which sends one HTTP request and
 * unwraps its JSON answer. A failed start leaves the session id empty, so Ok() has to be checked
 * before other commands are used.
 */
#include "web/browser.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "engine/net/http_client.h"
#include "engine/net/network.h"

namespace web_test {

ChildProcess::ChildProcess(const std::vector<std::string>& args, const std::filesystem::path& workingFolder) {
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_ = fork();
    // The parent returns here, and so does a failed fork, whose -1 makes Running() false and the
    // destructor do nothing.
    if (pid_ != 0) return;
    // This setting survives execvp, so the program is told to end even when the tests crash and no
    // destructor runs.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // Its own process group, so that stopping it stops what it started (ChromeDriver's browser).
    setpgid(0, 0);
    // The child leaves by _exit, which skips the exit handlers and buffered output it copied from
    // the parent. Status 126 means the folder could not be entered, 127 that the program could not
    // be run.
    if (!workingFolder.empty() && chdir(workingFolder.c_str()) != 0) _exit(126);
    int quiet = open("/dev/null", O_WRONLY);
    dup2(quiet, 1);
    dup2(quiet, 2);
    execvp(argv[0], argv.data());
    _exit(127);
}

ChildProcess::~ChildProcess() {
    if (pid_ <= 0) return;
    // A negative pid signals the whole group. The second kill covers a child that has not reached
    // setpgid yet and so has no group of its own.
    kill(-pid_, SIGTERM);
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
}

bool ChildProcess::Running() {
    // With WNOHANG, waitpid gives 0 while the child runs. Once it has ended, the call gives its
    // pid and later ones -1, so the answer stays false.
    return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0;
}

bool Listening(int port) {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    const bool open = connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(s);
    return open;
}

std::string Installed(const std::string& program) {
    for (const char* folder : {"/usr/bin/", "/usr/local/bin/", "/bin/"})
        if (access((folder + program).c_str(), X_OK) == 0) return folder + program;
    return "";
}

namespace {

// Chromium as the tests need it: headless, software drawing, nothing fetched from outside, a fresh
// profile. Its sandbox needs user namespaces a root process cannot use: only then is it turned off.
engine::Json Capabilities(const std::filesystem::path& profile) {
    engine::Json args = {"--headless",
                         "--disable-gpu",
                         // WebGL on the CPU, for our own page only.
                         "--enable-unsafe-swiftshader",
                         "--disable-quic",
                         "--no-first-run",
                         "--disable-background-networking",
                         "--disable-component-update",
                         "--disable-sync",
                         "--window-size=540,1000",
                         "--user-data-dir=" + profile.string()};
    // Has to come before the options are built, since they take a copy of the list.
    if (geteuid() == 0) args.push_back("--no-sandbox");
    engine::Json options = {{"binary", Installed("chromium")}, {"args", args}};
    return {{"capabilities",
             {{"alwaysMatch",
               {{"browserName", "chrome"},
                {"goog:chromeOptions", options},
                {"goog:loggingPrefs", {{"browser", "ALL"}}}}}}}};
}

}  // namespace

Browser::Browser(const std::filesystem::path& profile) {
    port_ = FreeLoopbackPort();
    driver_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{Installed("chromedriver"), "--port=" + std::to_string(port_)});
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!Listening(port_)) {
        // A dead driver ends the wait early: if chromedriver is not installed, its path is empty,
        // the child exits with 127 and the loop stops within a few naps instead of after 30 s.
        if (std::chrono::steady_clock::now() > giveUp || !driver_->Running()) {
            error_ = "ChromeDriver did not start";
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    auto created = Call("POST", "/session", Capabilities(profile));
    if (!created || !created->contains("sessionId")) {
        error_ = "no browser session: " + (created ? created->dump() : std::string("no answer"));
        return;
    }
    session_ = (*created)["sessionId"].get<std::string>();
}

// Members are destroyed after this body, so the driver is still there to answer the request.
Browser::~Browser() {
    // The browser goes with its session; ChromeDriver with the process.
    if (!session_.empty()) Call("DELETE", "/session/" + session_);
}

std::optional<engine::Json> Browser::Call(const std::string& method, const std::string& path,
                                          const engine::Json& body) {
    engine::net::Network network;
    engine::net::HttpRequest request;
    request.method = method;
    request.url = "http://127.0.0.1:" + std::to_string(port_) + path;
    request.headers = {{"Content-Type", "application/json"}};
    if (!body.is_null()) request.body = body.dump();
    // Starting a browser and loading a page take their time on a loaded machine.
    request.timeoutSeconds = 120;
    std::optional<engine::net::HttpReply> reply;
    engine::net::Send(request, [&](engine::net::HttpReply answer) { reply = std::move(answer); }, network);
    network.Run();
    // Status 0 is treated like no reply at all.
    if (!reply || reply->status == 0) return std::nullopt;
    auto json = engine::ParseObject(reply->body);
    if (!json || !json->contains("value")) return std::nullopt;
    // WebDriver puts both results and error details under "value", so a failure's details are kept
    // for Error().
    if (!reply->Ok()) {
        error_ = (*json)["value"].dump();
        return std::nullopt;
    }
    return (*json)["value"];
}

bool Browser::Navigate(const std::string& url) {
    // A successful navigation answers with a JSON null, which still counts as a value here; only
    // nullopt means failure.
    return Call("POST", "/session/" + session_ + "/url", {{"url", url}}).has_value();
}

std::optional<engine::Json> Browser::Execute(const std::string& script) {
    auto value = Call("POST", "/session/" + session_ + "/execute/sync",
                      {{"script", script}, {"args", engine::Json::array()}});
    if (!value) ADD_FAILURE() << "the page's script failed: " << error_ << "\n" << script;
    return value;
}

bool Browser::WaitUntil(const std::string& script, double seconds) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(long(seconds * 1000));
    while (std::chrono::steady_clock::now() < giveUp) {
        // The script is an expression here, not a function body. One that throws, such as reading
        // a file the page has not written yet, counts as not true yet, and !! turns any truthy
        // result into true.
        auto value = Execute("try { return !!(" + script + "); } catch (e) { return false; }");
        // The command itself failed and Execute has recorded that, so further polling would only
        // repeat the failure.
        if (!value) return false;
        if (*value == true) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

std::string Browser::ConsoleLines() {
    auto lines = Call("POST", "/session/" + session_ + "/se/log", {{"type", "browser"}});
    std::string text;
    if (lines && lines->is_array())
        for (const auto& line : *lines) text += line.value("message", "") + "\n";
    return text;
}

}  // namespace web_test
