/*
 * Describes the Linux machine the program runs on: a hashed device id, the model, the operating
 * system, and the language and region of the locale. The id starts from the system's machine id
 * or, failing that, from a GUID kept in the data folder; both go through the same keyed hash, so
 * callers see only the hash. Language and region share one step that splits the locale name. The
 * functions that take a locale or a machine id hold the logic, and their counterparts without
 * arguments feed them the system's values.
 */
#include "engine/device.h"

#include <sys/utsname.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "engine/hmac.h"
#include "engine/log.h"
#include "engine/paths.h"
#include "engine/text.h"
#include "engine/utf8.h"

namespace engine {
namespace fs = std::filesystem;

namespace {

// The application key of the device id: another program hashing the same machine id gets another id.
constexpr std::string_view kDeviceIdKey = "brakmoor.device-id.v1.9c41d7e2";
constexpr const char* kDeviceIdFile = "device_guid";

// A file that cannot be opened leaves the line empty, so callers handle missing, unreadable and
// blank files alike.
std::string ReadFirstLine(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return Trim(line);
}

std::string KeyedHash(std::string_view text) {
    return Hex(HmacSha256(kDeviceIdKey, text));
}

// Takes the first file that has an id; an empty result sends DeviceIdFrom to the stored GUID.
std::string MachineId() {
    for (const char* file : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        std::string id = ReadFirstLine(file);
        if (!id.empty()) return id;
    }
    return {};
}

// The GUID that stands in for a missing machine id, made once and kept (written atomically).
std::string StoredGuid(const fs::path& folder) {
    fs::path file = folder / kDeviceIdFile;
    std::string guid = ReadFirstLine(file);
    // 36 is the length of a GUID written with its hyphens, so an empty or cut-off file fails the
    // test and is replaced by a new one.
    if (guid.size() == 36) return guid;
    guid = NewGuid();
    // Folder and rename errors land in `ec` and do not throw, so a folder that cannot be written
    // still yields an id for this run.
    std::error_code ec;
    fs::create_directories(folder, ec);
    // The temporary file sits beside the target so that the rename stays within one file system.
    // The inner block closes the stream before the rename, which flushes the line to the file.
    fs::path temp = file;
    temp += ".tmp";
    {
        std::ofstream out(temp, std::ios::trunc);
        out << guid << '\n';
        if (!out)
            Log::Warn("cannot store the device id in " + file.string() + ": it changes at the next start");
    }
    fs::rename(temp, file, ec);
    return guid;
}

// "en_US.UTF-8@euro" into "en" and "US".
void SplitLocale(std::string_view locale, std::string& language, std::string& region) {
    // Without a '.' or '@', `end` is npos and substr keeps the whole text. Only the first
    // separator splits, so "zh-Hant-TW" gives "zh" and "HANT-TW".
    auto end = locale.find_first_of(".@");
    std::string_view head = locale.substr(0, end);
    auto sep = head.find_first_of("_-");
    language = ToLowerInvariant(head.substr(0, sep));
    region = sep == std::string_view::npos ? "" : ToUpperInvariant(head.substr(sep + 1));
}

}  // namespace

// The prefixes keep the two sources apart: the same text as a GUID and as a machine id hashes
// differently. Changing a prefix or the key would change the ids of existing installations.
std::string DeviceIdFrom(std::string_view machineId, const fs::path& dataFolder) {
    std::string id = Trim(machineId);
    if (id.empty()) return KeyedHash("guid:" + StoredGuid(dataFolder));
    return KeyedHash("machine:" + id);
}

std::string DeviceId() {
    // Worked out on the first call and kept, so the id holds for the whole run even when the GUID
    // could not be stored.
    static const std::string id = DeviceIdFrom(MachineId(), DataFolder());
    return id;
}

std::string DeviceModel() {
    std::string model = ReadFirstLine("/sys/class/dmi/id/product_name");
    // Firmware of home-built machines fills in placeholders rather than a model.
    for (const char* placeholder :
         {"To Be Filled By O.E.M.", "System Product Name", "Default string", "None"})
        if (model == placeholder) model.clear();
    return model.empty() ? "Desktop" : SanitizeUtf8(model);
}

std::string DeviceType() {
    return "Desktop";
}

std::string PlatformName() {
    return "Linux";
}

std::string OperatingSystem() {
    std::string pretty;
    for (const char* file : {"/etc/os-release", "/usr/lib/os-release"}) {
        std::ifstream in(file);
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("PRETTY_NAME=", 0) != 0) continue;
            // 12 is the length of "PRETTY_NAME=". The value may be bare or in quotes, and only a
            // matching pair is taken off. The second file is read only if the first gave no name.
            pretty = Trim(line.substr(12));
            if (pretty.size() >= 2 && (pretty.front() == '"' || pretty.front() == '\'') &&
                pretty.back() == pretty.front())
                pretty = pretty.substr(1, pretty.size() - 2);
        }
        if (!pretty.empty()) break;
    }
    utsname uts{};
    std::string kernel;
    if (uname(&uts) == 0) kernel = std::string(uts.sysname) + " " + uts.release + " " + uts.machine;
    // Falls back in steps: name with kernel in brackets, whichever of the two is known, then plain
    // "Linux".
    if (pretty.empty()) return kernel.empty() ? "Linux" : kernel;
    return kernel.empty() ? pretty : pretty + " (" + kernel + ")";
}

std::string SystemLocale() {
    // This is the C library's order of precedence for messages: LC_ALL overrides LC_MESSAGES,
    // which overrides LANG. An empty variable counts as unset.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
        if (const char* value = std::getenv(name); value && *value) return value;
    return {};
}

std::string LanguageFromLocale(std::string_view locale) {
    std::string language, region;
    SplitLocale(locale, language, region);
    if (language == "zh") {
        // The script is searched for in the whole locale because "zh-Hant-TW" leaves "HANT-TW" as
        // the region, which matches none of the three codes.
        bool traditional =
            region == "TW" || region == "HK" || region == "MO" || locale.find("Hant") != locale.npos;
        return traditional ? "ChineseTraditional" : "ChineseSimplified";
    }
    // Names as Unity's SystemLanguage spells them, which is what the server expects.
    static const struct {
        const char* code;
        const char* name;
    } kLanguages[] = {
        {"af", "Afrikaans"},     {"ar", "Arabic"},        {"eu", "Basque"},    {"be", "Belarusian"},
        {"bg", "Bulgarian"},     {"ca", "Catalan"},       {"cs", "Czech"},     {"da", "Danish"},
        {"nl", "Dutch"},         {"en", "English"},       {"et", "Estonian"},  {"fo", "Faroese"},
        {"fi", "Finnish"},       {"fr", "French"},        {"de", "German"},    {"el", "Greek"},
        {"he", "Hebrew"},        {"hu", "Hungarian"},     {"is", "Icelandic"}, {"id", "Indonesian"},
        {"it", "Italian"},       {"ja", "Japanese"},      {"ko", "Korean"},    {"lv", "Latvian"},
        {"lt", "Lithuanian"},    {"nb", "Norwegian"},     {"nn", "Norwegian"}, {"no", "Norwegian"},
        {"pl", "Polish"},        {"pt", "Portuguese"},    {"ro", "Romanian"},  {"ru", "Russian"},
        {"sr", "SerboCroatian"}, {"hr", "SerboCroatian"}, {"sk", "Slovak"},    {"sl", "Slovenian"},
        {"es", "Spanish"},       {"sv", "Swedish"},       {"th", "Thai"},      {"tr", "Turkish"},
        {"uk", "Ukrainian"},     {"vi", "Vietnamese"},    {"hi", "Hindi"},
    };
    // Codes must match in full, so the "c" that comes from "C.UTF-8" and an empty locale both end
    // as "Unknown".
    for (const auto& entry : kLanguages)
        if (language == entry.code) return entry.name;
    return "Unknown";
}

std::string SystemLanguage() {
    return LanguageFromLocale(SystemLocale());
}

std::string RegionFromLocale(std::string_view locale) {
    std::string language, region;
    SplitLocale(locale, language, region);
    // Only a two-letter country or a three-digit UN area counts ("C.UTF-8" and "POSIX" name none).
    bool letters = region.size() == 2 && std::isalpha(static_cast<unsigned char>(region[0])) &&
                   std::isalpha(static_cast<unsigned char>(region[1]));
    // "es_419" passes here with "419", while the "HANT-TW" of "zh-Hant-TW" fits neither form and
    // gives an empty region.
    bool digits = region.size() == 3 &&
                  std::all_of(region.begin(), region.end(), [](char c) { return c >= '0' && c <= '9'; });
    return letters || digits ? region : "";
}

std::string SimCountry() {
    return "";
}

std::string RegionCode() {
    return RegionFromLocale(SystemLocale());
}

}  // namespace engine
