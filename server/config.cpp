/*
 * Builds the server's settings from built-in defaults, an optional configuration file and
 * command-line flags, later sources overriding earlier ones. One table describes each setting by
 * name, help text and a function that checks a value and stores it, and both the file reader and
 * the flag parser go through that table. Problems travel as plain text, where an empty string
 * means success. Checks on a single value run as it is applied, while checks that compare settings
 * wait until all sources are merged. LoadConfig drives this order and turns a problem into a
 * printed line and an exit status.
 */
#include "server/config.h"

#include <arpa/inet.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>

#include "engine/clock.h"
#include "engine/command_line.h"
#include "engine/paths.h"
#include "engine/text.h"
#include "server/core/log_text.h"
#include "server/web/web_origins.h"

namespace server {
namespace {

// One row of the settings table. `name` uses underscores, the form Apply compares against, and
// `apply` either stores the value and returns an empty string or returns the reason it was
// refused.
struct Setting {
    const char* name;
    const char* valueName;
    const char* help;
    std::function<std::string(ServerConfig&, const std::string&)> apply;
};

// Captures a pointer to member rather than a reference, so the same table row can write to
// whichever ServerConfig it is handed: the throwaway one LoadConfig tests flags on, or the real
// one. It accepts every text, the empty one included, so rules for such settings belong in
// ValidateConfig.
Setting Text(const char* name, const char* valueName, const char* help, std::string ServerConfig::*field) {
    return {name, valueName, help, [field](ServerConfig& c, const std::string& v) {
                c.*field = v;
                return std::string();
            }};
}

// Both bounds are inclusive, and the field keeps its old value when the text is refused.
Setting Number(const char* name, const char* help, long long ServerConfig::*field, long long min,
               long long max) {
    return {name, "N", help, [name, field, min, max](ServerConfig& c, const std::string& v) {
                long long value = 0;
                std::istringstream in(v);
                // The eof test refuses leftovers: "7350" reads up to the end and passes, while
                // "7350x" or "1.5" stops early and fails. A number too large for long long sets
                // the stream's fail state, so it gets this message and not the range one below.
                if (!(in >> value) || !in.eof())
                    return std::string(name) + " expects a whole number, not '" + v + "'";
                if (value < min || value > max)
                    return std::string(name) + " must be from " + std::to_string(min) + " to " +
                           std::to_string(max);
                c.*field = value;
                return std::string();
            }};
}

// Both spellings of the scheme are accepted, in small letters. Just the prefix is compared, so a
// malformed rest of the address passes here.
bool IsPostgresUrl(const std::string& url) {
    return url.rfind("postgresql://", 0) == 0 || url.rfind("postgres://", 0) == 0;
}

// The host name, as far as it makes a node name.
std::string HostNode() {
    // The zeroed buffer and the length one short of its size keep the text terminated even when
    // the system cuts a long host name.
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) != 0) return "node";
    std::string name = host;
    // Replaces what a node name may not hold, so a host called "dev box" becomes "dev_box". The
    // cast is needed because isalnum is undefined for negative char values.
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-') c = '_';
    // The replacement cannot mend a name that is empty or too long, so such a host falls back to
    // "node". Nodes that share a database and both land here would carry the same name unless the
    // `node` setting tells them apart.
    return IsNodeName(name) ? name : "node";
}

// The table is built on the first call and shared from then on, so references to its rows stay
// valid for the whole run. A new setting needs a field in ServerConfig and a row here; the file
// reader, the flags and the help then pick it up. Defaults live in ServerConfig and are merely
// repeated in the help texts, so the two must be changed together.
const std::vector<Setting>& Settings() {
    static const std::vector<Setting> settings = {
        Text("bind", "ADDR", "address to listen on (default 127.0.0.1)", &ServerConfig::bind),
        Number("port", "port to listen on, 0 for any free one (default 7350)", &ServerConfig::port, 0, 65535),
        Number("threads", "network threads, 0 for one per processor the server may use",
               &ServerConfig::threads, 0, 256),
        {"data", "DIR",
         "data folder: database, secrets, mail outbox (default: server/ in the user data folder, "
         "~/.local/share/brakmoor/server)",
         [](ServerConfig& c, const std::string& v) {
             // Written out by hand because the field is a filesystem path, which Text's pointer to
             // a string member cannot name.
             c.data = v;
             return std::string();
         }},
        {"database", "URL",
         "postgresql://... database shared by several nodes (default: the SQLite file in the data folder)",
         [](ServerConfig& c, const std::string& v) {
             // Empty is let through as a real choice: a line "database =" goes back to the SQLite
             // file.
             if (!v.empty() && !IsPostgresUrl(v))
                 return std::string("database expects a postgresql:// address, not '") + v + "'";
             c.database = v;
             return std::string();
         }},
        Number("database_connections", "connections this node keeps to the shared database (default 16)",
               &ServerConfig::database_connections, 1, 1000),
        Number("database_timeout",
               "seconds a request waits on the shared database or Redis before it is answered that they "
               "cannot be reached (default 5; at most request_timeout less 1)",
               &ServerConfig::database_timeout, 1, 3600),
        {"node", "NAME", "this node's name among those sharing the database (default: the host name)",
         [](ServerConfig& c, const std::string& v) {
             // Uses the same test as HostNode, so a configured name and one derived from the host
             // obey one rule.
             if (!IsNodeName(v))
                 return std::string("node expects 1 to 64 letters, digits, '.', '-' or '_', not '") + v + "'";
             c.node = v;
             return std::string();
         }},
        Text("log", "FILE", "log file, - for standard output (default -)", &ServerConfig::log),
        Text("tls_cert", "FILE", "PEM certificate chain; with tls_key the port speaks TLS",
             &ServerConfig::tls_cert),
        Text("tls_key", "FILE", "PEM private key of the certificate", &ServerConfig::tls_key),
        Text("server_key", "KEY",
             "key clients send as HTTP Basic user name (default defaultkey, loopback only)",
             &ServerConfig::server_key),
        Text("session_key", "SECRET", "signing key of session tokens (generated when absent)",
             &ServerConfig::session_key),
        Text("refresh_key", "SECRET", "signing key of refresh tokens (generated when absent)",
             &ServerConfig::refresh_key),
        Text("code_key", "SECRET", "key that hashes e-mail codes (generated when absent)",
             &ServerConfig::code_key),
        Number("session_lifetime", "seconds a session token lasts (default 3600)",
               &ServerConfig::session_lifetime, 60, 30LL * 86400),
        Number("refresh_lifetime", "seconds a refresh token lasts (default 30 days)",
               &ServerConfig::refresh_lifetime, 60, 3650LL * 86400),
        Number("refresh_grace",
               "seconds a refresh token still works after a refresh replaced it, for a reply lost on the "
               "way (default 10)",
               &ServerConfig::refresh_grace, 0, 300),
        Number("body_limit", "largest request body in bytes (default 1 MiB)", &ServerConfig::body_limit, 1024,
               1LL << 30),
        Number("save_limit", "largest cloud save in bytes (default 256 KiB)", &ServerConfig::save_limit, 1024,
               1LL << 30),
        Number("idle_timeout", "seconds a connection may wait between requests (default 60)",
               &ServerConfig::idle_timeout, 1, 3600),
        Number("request_timeout", "seconds to read a request body or write an answer (default 15)",
               &ServerConfig::request_timeout, 1, 3600),
        Text("smtp_url", "URL",
             "mail server, e.g. smtps://mail.example.com:465 (empty: write mail to outbox/)",
             &ServerConfig::smtp_url),
        Text("smtp_user", "NAME", "mail server login", &ServerConfig::smtp_user),
        Text("smtp_password", "SECRET", "mail server password", &ServerConfig::smtp_password),
        Text("mail_from", "ADDR", "sender of code e-mails", &ServerConfig::mail_from),
        Text("google_client_ids", "IDS", "accepted Google ID token audiences, comma-separated",
             &ServerConfig::google_client_ids),
        Text("google_jwks_file", "FILE", "Google's signing keys as a JWKS file",
             &ServerConfig::google_jwks_file),
        Text("google_jwks_url", "URL", "address to fetch Google's signing keys from (cached)",
             &ServerConfig::google_jwks_url),
        Text("season_start", "DATE",
             "first day of season 1, yyyy-mm-dd (seasons last 30 days; default: the server's first day)",
             &ServerConfig::season_start),
        Number("core_sector_limit", "figure sent to clients as core_sector_limit (default 50)",
               &ServerConfig::core_sector_limit, 0, 1000000),
        Number("friends_max", "most friends one player can have (default 100)", &ServerConfig::friends_max, 1,
               10000),
        Number("market_value_days", "days of sales an asset's market value averages (default 7)",
               &ServerConfig::market_value_days, 1, 365),
        Number("market_period_days", "longest Trader Bonus period in days (default 7)",
               &ServerConfig::market_period_days, 1, 365),
        Number("market_payout_target", "pool that is paid out before the period ends (default 10000)",
               &ServerConfig::market_payout_target, 1, 1000000000),
        Number("market_payout_percent", "percent of the pool paid at a payout (default 50)",
               &ServerConfig::market_payout_percent, 0, 100),
        Number("market_first_percent", "percent of a payout for the 1st trader (default 40)",
               &ServerConfig::market_first_percent, 0, 100),
        Number("market_second_percent", "percent of a payout for the 2nd trader (default 25)",
               &ServerConfig::market_second_percent, 0, 100),
        Number("market_third_percent", "percent of a payout for the 3rd trader (default 15)",
               &ServerConfig::market_third_percent, 0, 100),
        Number("market_rest_percent", "percent of a payout shared by the rest of the top 10% (default 20)",
               &ServerConfig::market_rest_percent, 0, 100),
        Number("market_seller_listings", "listings one seller may have at once (default 50)",
               &ServerConfig::market_seller_listings, 1, 10000),
        Number("market_max_quantity", "items one listing or one buy may hold (default 10000)",
               &ServerConfig::market_max_quantity, 1, 1000000),
        Number("socket_message_limit", "largest realtime socket message in bytes (default 65536)",
               &ServerConfig::socket_message_limit, 1024, 16 << 20),
        Number("socket_queue_limit", "bytes waiting for a slow socket before it is dropped (default 1 MiB)",
               &ServerConfig::socket_queue_limit, 4096, 1LL << 30),
        Number("socket_rate", "messages per second a socket may send (default 20)",
               &ServerConfig::socket_rate, 1, 100000),
        Number("socket_burst", "messages a socket may send at once (default 40)", &ServerConfig::socket_burst,
               1, 100000),
        Number("socket_idle_timeout",
               "seconds of socket silence, pings included, before it closes (default 30)",
               &ServerConfig::socket_idle_timeout, 2, 3600),
        Number("connections_per_address", "open connections one client address may have (default 256)",
               &ServerConfig::connections_per_address, 1, 1000000),
        Number("connections_max", "open connections in all, 0 for what the descriptor limit allows (default 0)",
               &ServerConfig::connections_max, 0, 10000000),
        Number("email_sends_per_client_hour", "sign-in codes one client address may ask for an hour (default 10)",
               &ServerConfig::email_sends_per_client_hour, 1, 1000000),
        Number("email_sends_per_minute", "sign-in codes everyone together may ask for a minute (default 60)",
               &ServerConfig::email_sends_per_minute, 1, 1000000),
        Number("email_checks_per_client_hour", "sign-in codes one client address may try an hour (default 30)",
               &ServerConfig::email_checks_per_client_hour, 1, 1000000),
        Number("email_checks_per_minute", "sign-in codes everyone together may try a minute (default 300)",
               &ServerConfig::email_checks_per_minute, 1, 1000000),
        Number("email_wrong_tries_per_day",
               "wrong codes one client address may try a day on one e-mail address (default 20)",
               &ServerConfig::email_wrong_tries_per_day, 1, 1000000),
        Number("room_rate", "room_quick, room_create and room_find calls a player may make a minute (default 20)",
               &ServerConfig::room_rate, 1, 100000),
        Number("room_burst", "room calls a player may make at once (default 10)", &ServerConfig::room_burst, 1,
               100000),
        Number("room_finds_per_address_minute", "room codes one client address may try a minute (default 30)",
               &ServerConfig::room_finds_per_address_minute, 1, 1000000),
        Number("device_signups_per_address_hour",
               "new device accounts one client address may make an hour (default 30)",
               &ServerConfig::device_signups_per_address_hour, 1, 1000000),
        Text("redis", "URL",
             "Redis that carries rooms across nodes, redis://[:password@]host[:port][/db] (empty: one node)",
             &ServerConfig::redis),
        {"web_origins", "ORIGINS",
         "origins besides the server's own whose pages may call it, comma-separated, e.g. "
         "https://play.example.com (default: none)",
         [](ServerConfig& c, const std::string& v) {
             std::string problem;
             // Parsed here just to find a problem, and the resulting list is dropped. The field
             // keeps the raw text, which AllowedWebOrigins parses again, and it stays unchanged
             // when the text is refused.
             ParseWebOrigins(v, problem);
             if (problem.empty()) c.web_origins = v;
             return problem;
         }},
        {"web", "DIR", "folder of the built web game to serve on the port (default: none)",
         [](ServerConfig& c, const std::string& v) {
             c.web = v;
             return std::string();
         }},
        Number("web_file_limit", "largest file of the web folder served, in bytes (default 64 MiB)",
               &ServerConfig::web_file_limit, 1024, 1LL << 32),
    };
    return settings;
}

// Flags spell names with dashes, files may use either: "tls-cert" and "tls_cert" are one setting.
std::string Underscored(std::string name) {
    for (char& c : name)
        if (c == '-') c = '_';
    return name;
}

// The reverse of Underscored, used to show table names as flags: "tls_cert" is offered as
// --tls-cert.
std::string Dashed(std::string name) {
    for (char& c : name)
        if (c == '_') c = '-';
    return name;
}

// Finds the row by its underscored name and returns that row's verdict, or an error quoting the
// name as it was typed. The comparison is case-sensitive, so "Port" is unknown.
std::string Apply(ServerConfig& config, const std::string& name, const std::string& value) {
    for (const Setting& s : Settings())
        if (Underscored(name) == s.name) return s.apply(config, value);
    return "unknown setting '" + name + "'";
}

}  // namespace

bool IsIpAddress(const std::string& address) {
    // An in6_addr holds 16 bytes, enough for either family, as an IPv4 result takes 4. The parsed
    // address is discarded; inet_pton returning 1 is the answer. Host names other than "localhost"
    // fail, since nothing is resolved.
    in6_addr parsed{};
    return address == "localhost" || inet_pton(AF_INET, address.c_str(), &parsed) == 1 ||
           inet_pton(AF_INET6, address.c_str(), &parsed) == 1;
}

bool IsLoopback(const std::string& address) {
    return address == "localhost" || address == "::1" || address.rfind("127.", 0) == 0;
}

std::chrono::seconds ServerConfig::DatabaseTimeout() const {
    // With the defaults this is clamp(5, 1, 14) = 5 seconds; with request_timeout 4 the upper
    // bound is 3, so 5 becomes 3. The inner max matters when request_timeout is 1: the bound would
    // be 0, below the lower bound of 1, and std::clamp is undefined for such a range.
    return std::chrono::seconds(std::clamp(database_timeout, 1LL, std::max(1LL, request_timeout - 1)));
}

bool ServerConfig::UsesDefaultKeyOffLoopback() const {
    // The literal has to match the initial value of server_key in ServerConfig; if one changes
    // alone, this check stops recognising the default.
    return server_key == "defaultkey" && !IsLoopback(bind);
}

// Splits at commas, trims each piece and drops blank ones, so "a, ,b" gives "a" and "b", and an
// unset value gives an empty list. Order and duplicates are kept.
std::vector<std::string> ServerConfig::GoogleClientIds() const {
    std::vector<std::string> ids;
    std::istringstream in(google_client_ids);
    for (std::string id; std::getline(in, id, ',');)
        if (std::string trimmed = engine::Trim(id); !trimmed.empty()) ids.push_back(trimmed);
    return ids;
}

std::vector<std::string> ServerConfig::AllowedWebOrigins() const {
    std::string ignored;
    // The problem text can be dropped because the web_origins setting stores a value only after
    // this same parser accepted it. Code that writes the field directly skips that check and would
    // get no message.
    return ParseWebOrigins(web_origins, ignored);
}

// Stops at the first bad line, but the lines before it have already been written into `config`, so
// a caller should discard the config on an error. When a name appears twice, the later line wins.
std::string ApplyConfigText(ServerConfig& config, const std::string& text) {
    std::istringstream in(text);
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        // Counted before blank lines and comments are skipped, so the number in an error matches
        // what an editor shows.
        ++number;
        std::string trimmed = engine::Trim(line);
        // A '#' starts a comment only as the first character of the trimmed line; further along it
        // belongs to the value, so a password may contain one.
        if (trimmed.empty() || trimmed[0] == '#') continue;
        size_t eq = trimmed.find('=');
        if (eq == std::string::npos) return "line " + std::to_string(number) + ": expected name = value";
        std::string error =
            Apply(config, engine::Trim(trimmed.substr(0, eq)), engine::Trim(trimmed.substr(eq + 1)));
        if (!error.empty()) return "line " + std::to_string(number) + ": " + error;
    }
    return "";
}

// Holds the checks that need several settings at once or that Text does not make. It must see the
// merged result: run after the file alone, it could refuse a combination that a flag was about to
// complete.
std::string ValidateConfig(const ServerConfig& config) {
    if (!IsIpAddress(config.bind))
        return "bind expects an IP address such as 127.0.0.1, 0.0.0.0 or ::, not '" + config.bind + "'";
    // Two bools that differ mean exactly one of the files was named; both empty means plain
    // connections and both set means TLS.
    if (config.tls_cert.empty() != config.tls_key.empty()) return "tls_cert and tls_key go together";
    if (config.server_key.empty()) return "server_key must not be empty";
    if (config.UsesDefaultKeyOffLoopback())
        return "refusing to listen on " + config.bind + " with the default server key: set server_key";
    engine::TimePoint start;
    std::string dateError;
    // Parsed just to learn whether it is a date; `start` is thrown away and the config keeps the
    // text. Empty skips the check, as it stands for the server's first day.
    if (!config.season_start.empty() && !engine::ParseIsoUtc(config.season_start, start, dateError))
        return "season_start: " + dateError;
    // The defaults use the whole 100 (40 + 25 + 15 + 20), so raising the first share to 50 alone
    // makes 110 and is refused until another share is lowered. A sum below 100 is allowed.
    if (config.market_first_percent + config.market_second_percent + config.market_third_percent +
            config.market_rest_percent >
        100)
        return "market_first_percent, market_second_percent, market_third_percent and market_rest_percent "
               "must "
               "add up to 100 at most";
    if (!config.redis.empty() && config.redis.rfind("redis://", 0) != 0)
        return "redis expects redis://[:password@]host[:port][/db], not '" + config.redis + "'";
    return "";
}

// Flags are parsed first because they name the file, yet they must override it. So they are
// checked and set aside during parsing, and applied after the file has been read.
LoadedConfig LoadConfig(const std::vector<std::string>& args) {
    engine::CommandLine cli(
        "brakmoor-server",
        "The Brakmoor game server. Settings come from the --config file, then the flags.\n"
        "In the file, write each setting as 'name = value' (names as below without --, '-' or '_').");
    std::string configFile;
    cli.Text("--config", "FILE", "configuration file", configFile);
    // Keeps the flags in the order given, so when one is repeated the last value wins.
    std::vector<std::pair<std::string, std::string>> flags;
    for (const Setting& s : Settings()) {
        std::string name = s.name;
        // `name` is captured by copy because it ends with each turn of the loop, while the
        // callback runs later, inside Parse.
        cli.Option("--" + Dashed(name), s.valueName, s.help, [&flags, name](const std::string& value) {
            // Tries the value on a throwaway config, so a bad one is reported as a fault of that
            // flag, before the file is opened. Each flag gets a fresh one, so rules between
            // settings are left to ValidateConfig.
            ServerConfig probe;
            std::string error = Apply(probe, name, value);
            if (error.empty()) flags.emplace_back(name, value);
            return error;
        });
    }
    // A status here means the program should stop, which also covers --help, so it is passed on as
    // it is.
    if (auto status = cli.Parse(args)) return {std::nullopt, *status};

    ServerConfig config;
    // These two defaults depend on the machine and so cannot be initial values in the struct. They
    // are set before the file is applied, so that the file and the flags can still replace them.
    config.data = engine::DataFolder() / "server";
    config.node = HostNode();
    auto fail = [](const std::string& why) {
        std::cerr << "brakmoor-server: " << why << "\n";
        return LoadedConfig{std::nullopt, 2};
    };
    if (!configFile.empty()) {
        std::ifstream in(configFile);
        // A folder opens as a stream that reads nothing, which would start the server on its defaults.
        std::error_code ec;
        // The error_code overload keeps a failed lookup from throwing; a missing file then falls
        // through to the stream check below.
        if (std::filesystem::is_directory(configFile, ec)) return fail("cannot read " + configFile + ": it is a folder");
        if (!in) return fail("cannot read " + configFile + ": " + std::strerror(errno));
        std::stringstream text;
        // An empty file inserts nothing and sets the fail state of `text`, but str() still returns
        // an empty string, so it counts as a file without settings.
        text << in.rdbuf();
        if (std::string error = ApplyConfigText(config, text.str()); !error.empty())
            return fail(configFile + " " + error);
    }
    // The result is ignored because each value already passed the same function on a throwaway
    // config, and no setting's check looks at the other fields.
    for (auto& [name, value] : flags) Apply(config, name, value);
    if (std::string error = ValidateConfig(config); !error.empty()) return fail(error);
    return {config, 0};
}

}  // namespace server
