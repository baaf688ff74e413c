// brakmoor-cli outbox: the newest sign-in code a local server wrote to its outbox, for signing in by
// e-mail on a machine with no mail server.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "cli.h"
#include "engine/command_line.h"
#include "engine/paths.h"
#include "engine/regex.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t MaxMailBytes = 64 * 1024;

int RunOutbox(const std::vector<std::string>& args) {
    std::string data = (engine::DataFolder() / "server").string();
    engine::CommandLine options("brakmoor-cli outbox",
                                "print the address and code of the newest sign-in code mail");
    options.Text("--data", "DIR", "the server's data folder (default: the user data folder's server/)", data);
    if (auto status = options.Parse(args)) return *status;

    const fs::path outbox = fs::path(data) / "outbox";
    std::error_code ec;
    if (!fs::is_directory(outbox, ec)) {
        std::cerr << "brakmoor-cli outbox: no outbox at " << outbox.string()
                  << " (the server writes mail there when no SMTP server is set)\n";
        return 2;
    }
    // Mail files are named so that they sort in sending order; the newest code mail wins.
    std::vector<fs::path> mails;
    for (const auto& entry : fs::directory_iterator(outbox, ec))
        if (entry.path().extension() == ".eml") mails.push_back(entry.path());
    std::sort(mails.rbegin(), mails.rend());
    const std::regex to("(^|\n)To: ([^\r\n]*)"), code("code is ([0-9]{6})");
    for (const fs::path& mail : mails) {
        // A code mail is a few hundred bytes: a far larger file is no code mail, and is not read whole.
        std::ifstream in(mail, std::ios::binary);
        std::string body(MaxMailBytes, '\0');
        in.read(body.data(), static_cast<std::streamsize>(body.size()));
        body.resize(static_cast<size_t>(in.gcount()));
        std::smatch address, digits;
        if (std::regex_search(body, address, to) && std::regex_search(body, digits, code)) {
            std::cout << address[2] << " " << digits[1] << "\n";
            return 0;
        }
    }
    std::cerr << "brakmoor-cli outbox: no sign-in code mail in " << outbox.string() << "\n";
    return 2;
}

const cli::Registration outboxCommand({"outbox", "print the newest sign-in code mail of a local server",
                                       RunOutbox});

}  // namespace
