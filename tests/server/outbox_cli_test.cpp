// brakmoor-cli outbox reads the code the real server mailed, so a developer signs in by e-mail against a
// local server with no mail account.
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "server_fixture.h"

namespace servertest {
namespace {

namespace fs = std::filesystem;

struct CliRun {
    int status = -1;
    std::string out, err;
};

class OutboxCliTest : public ServerTest {
  protected:
    void SetUp() override {
        ServerTest::SetUp();
        // Where the server keeps its data by default, under a user data folder of the test's own.
        config.data = folder / "home" / "server";
        StartServer();
    }

    // brakmoor-cli outbox with these words, its user data folder the test's own.
    CliRun Outbox(const std::string& words) {
        const fs::path out = folder / "cli.out", err = folder / "cli.err";
        const std::string command = "BRAKMOOR_DATA_DIR='" + (folder / "home").string() +
                                    "' '" BRAKMOOR_CLI "' outbox " + words + " >'" + out.string() + "' 2>'" +
                                    err.string() + "'";
        const int status = std::system(command.c_str());
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, Read(out), Read(err)};
    }

    static std::string Read(const fs::path& file) {
        std::ifstream in(file);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

TEST_F(OutboxCliTest, PrintsTheNewestCodeMailWhichSignsIn) {
    ASSERT_EQ(Email("first@example.com", "send", "").Message(), "code_sent");
    ASSERT_EQ(Email("Second@Example.com", "send", "").Message(), "code_sent");

    for (const std::string& words : {std::string(), "--data '" + config.data.string() + "'"}) {
        CliRun run = Outbox(words);
        EXPECT_EQ(run.status, 0) << words << ": " << run.err;
        EXPECT_EQ(run.out, "second@example.com " + LastMailedCode() + "\n") << words;
    }

    const std::string code = Outbox("").out.substr(std::string("second@example.com ").size(), 6);
    EXPECT_EQ(Email("second@example.com", "", code).status, 200) << "the printed code signs in";
}

TEST_F(OutboxCliTest, WithoutACodeMailSaysWhyInOneLine) {
    struct Case {
        const char* what;
        std::string words;
        std::string message;
    } cases[] = {
        {"no mail sent yet", "", "no outbox at " + (config.data / "outbox").string()},
        {"another server's folder", "--data '" + (folder / "elsewhere").string() + "'", "no outbox at "},
    };
    for (const Case& c : cases) {
        CliRun run = Outbox(c.words);
        EXPECT_EQ(run.status, 2) << c.what;
        EXPECT_EQ(run.out, "") << c.what;
        EXPECT_TRUE(run.err.starts_with("brakmoor-cli outbox: " + c.message)) << c.what << ": " << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << c.what << ": " << run.err;
    }

    // An outbox holding only other files.
    fs::create_directories(config.data / "outbox");
    std::ofstream(config.data / "outbox" / "note.eml") << "To: someone@example.com\r\n\r\nHello.\r\n";
    CliRun run = Outbox("");
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err,
              "brakmoor-cli outbox: no sign-in code mail in " + (config.data / "outbox").string() + "\n");
}

}  // namespace
}  // namespace servertest
