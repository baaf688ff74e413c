// Settings: the file format, the example file, the loopback rule and the generated secrets.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "server/config.h"
#include "server/secrets.h"

namespace servertest {
namespace {
namespace fs = std::filesystem;

TEST(ConfigTest, FileLinesSetSettingsAndFlagsWin) {
    server::ServerConfig config;
    // An empty result means success; otherwise it is the error text. This input covers comments,
    // blank lines and spaces around names and values.
    EXPECT_EQ(
        server::ApplyConfigText(config, "# comment\n\nport = 8000\n  bind=0.0.0.0  \nserver_key = k1\n"), "");
    EXPECT_EQ(config.port, 8000);
    EXPECT_EQ(config.bind, "0.0.0.0");
    EXPECT_EQ(config.server_key, "k1");
    // The three refusals differ: a port above 65535, an unknown name, and a line without an equals
    // sign.
    EXPECT_NE(server::ApplyConfigText(config, "port = 70000\n"), "");
    EXPECT_NE(server::ApplyConfigText(config, "colour = blue\n"), "");
    EXPECT_NE(server::ApplyConfigText(config, "just words\n"), "");

    fs::path file = fs::temp_directory_path() / ("brakmoor-config-" + std::to_string(::getpid()) + ".conf");
    // The temporary stream closes at the end of the statement, so the text is on disk before
    // LoadConfig reads it.
    std::ofstream(file) << "port = 8000\nsave_limit = 4096\n";
    // Port is in both places and the flag's 9000 beats the file's 8000; save_limit is only in the
    // file and must survive. Dashes in a flag stand for the underscores of the setting.
    auto loaded = server::LoadConfig({"--config", file.string(), "--port", "9000", "--request-timeout", "5"});
    fs::remove(file);
    ASSERT_TRUE(loaded.config);
    EXPECT_EQ(loaded.config->port, 9000);
    EXPECT_EQ(loaded.config->request_timeout, 5);
    EXPECT_EQ(loaded.config->save_limit, 4096);
}

TEST(ConfigTest, TheExampleFileIsValid) {
    std::ifstream in(fs::path(BRAKMOOR_SERVER_EXAMPLE_CONFIG));
    ASSERT_TRUE(in);
    std::stringstream text;
    text << in.rdbuf();
    server::ServerConfig config;
    EXPECT_EQ(server::ApplyConfigText(config, text.str()), "");
    // Parsing takes lines one by one; validation checks the finished settings, so the example has
    // to pass both.
    EXPECT_EQ(server::ValidateConfig(config), "");
}

TEST(ConfigTest, TheDefaultKeyServesLoopbackOnly) {
    struct Case {
        const char* bind;
        const char* key;
        bool accepted;
    };
    for (const Case& c : {Case{"127.0.0.1", "defaultkey", true}, Case{"::1", "defaultkey", true},
                          Case{"0.0.0.0", "defaultkey", false}, Case{"192.168.1.5", "defaultkey", false},
                          Case{"0.0.0.0", "a-real-key", true}}) {
        server::ServerConfig config;
        config.bind = c.bind;
        config.server_key = c.key;
        EXPECT_EQ(server::ValidateConfig(config).empty(), c.accepted) << c.bind << " " << c.key;
    }
    // No key is given, so the default one stays and the open address makes loading fail with
    // status 2.
    std::vector<std::string> args = {"--bind", "0.0.0.0"};
    EXPECT_EQ(server::LoadConfig(args).exitStatus, 2);
}

// A mistyped season start would move every season, so a day that does not exist stops the start.
TEST(ConfigTest, ASeasonStartThatIsNoDayIsRefused) {
    server::ServerConfig config;
    config.season_start = "2026-02-31";
    EXPECT_EQ(server::ValidateConfig(config),
              "season_start: \"2026-02-31\" names a day that does not exist: February 2026 has 28 days");
    std::vector<std::string> args = {"--season-start", "2026-02-31"};
    EXPECT_EQ(server::LoadConfig(args).exitStatus, 2);
    // 2028 is a leap year and 2026 is not, so the day check has to know the year.
    config.season_start = "2028-02-29";
    EXPECT_EQ(server::ValidateConfig(config), "");
}

// An origin is compared as a browser writes it, so anything more (a path, a slash, a wildcard) would
// never match and is refused at the start instead.
TEST(ConfigTest, WebOriginsMustBeOrigins) {
    struct Case {
        const char* text;
        bool accepted;
    };
    // An accepted entry is http or https, a host and perhaps a port up to 65535. An empty list is
    // valid, and spaces around the commas are ignored.
    for (const Case& c : {Case{"", true}, Case{"https://play.example.com", true},
                          Case{" https://a.example.com , http://127.0.0.1:8080 ", true},
                          Case{"http://[::1]:8080", true}, Case{"HTTPS://Play.Example.com", true},
                          Case{"https://play.example.com/", false}, Case{"https://play.example.com/game", false},
                          Case{"play.example.com", false}, Case{"*", false}, Case{"null", false},
                          Case{"ftp://play.example.com", false}, Case{"https://", false},
                          Case{"https://a.example.com:99999", false}, Case{"https://user@a.example.com", false}}) {
        server::ServerConfig config;
        EXPECT_EQ(server::ApplyConfigText(config, std::string("web_origins = ") + c.text).empty(), c.accepted)
            << c.text;
    }
    server::ServerConfig config;
    ASSERT_EQ(server::ApplyConfigText(config, "web_origins = HTTPS://Play.Example.com, http://127.0.0.1:8080"), "");
    // Entries are stored in lower case and in the order given, ready for an exact comparison.
    EXPECT_EQ(config.AllowedWebOrigins(),
              (std::vector<std::string>{"https://play.example.com", "http://127.0.0.1:8080"}));
}

TEST(ConfigTest, SecretsAreGeneratedOnceAndKeptPrivate) {
    fs::path folder = fs::temp_directory_path() / ("brakmoor-secrets-" + std::to_string(::getpid()));
    // Clears what an earlier run with the same process id may have left. The folder is not made
    // again here, so EnsureSecrets has to create it.
    fs::remove_all(folder);
    server::ServerConfig first;
    first.data = folder;
    ASSERT_EQ(server::EnsureSecrets(first), "");
    EXPECT_EQ(first.session_key.size(), 64u);
    EXPECT_NE(first.session_key, first.refresh_key);
    struct stat info {};
    ASSERT_EQ(::stat((folder / "secrets.conf").c_str(), &info), 0);
    // The mask drops the file type bits; 0600 lets only the owner read and write.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // A second config on the same folder acts as a restart: the session key must come from the
    // file, while a refresh key already set is neither replaced nor overridden by the stored one.
    server::ServerConfig second;
    second.data = folder;
    second.refresh_key = "set-in-the-config";
    ASSERT_EQ(server::EnsureSecrets(second), "");
    EXPECT_EQ(second.session_key, first.session_key);
    EXPECT_EQ(second.refresh_key, "set-in-the-config");
    fs::remove_all(folder);
}

}  // namespace
}  // namespace servertest
