/*
 * Turns the text of a play-test script into a list of commands, or into the line number and
 * message of the first line that does not read. ParseScript cuts the text into lines and hands
 * each to ParseLine, which looks its first word up in the Commands table. The table row decides
 * whether the rest is kept as text or split into numbers; text waits then have their seconds taken
 * off the end. CheckValues comes last, because it relies on the numbers and the key being filled
 * in.
 */
#include "script.h"

#include <charconv>
#include <cmath>
#include <map>
#include <sstream>

#include "engine/text.h"

namespace app {
namespace {

using Kind = ScriptCommand::Kind;

// How each command reads: its kind, how many numbers it takes (minimum and maximum), whether the
// rest of the line is its text, and the usage shown when a line does not fit.
struct Grammar {
    Kind kind;
    // Both bounds are inclusive: drag has 4 and 5, so its time may be left out. ParseLine consults
    // them only when takesText is false, which is why text rows hold 0 and 0.
    int minNumbers = 0, maxNumbers = 0;
    bool takesText = false;
    const char* usage;
};

// std::less<> lets ParseLine look up a string_view without building a std::string first.
const std::map<std::string, Grammar, std::less<>>& Commands() {
    static const std::map<std::string, Grammar, std::less<>> commands = {
        {"wait", {Kind::Wait, 1, 1, false, "wait SECONDS"}},
        {"wait-state", {Kind::WaitState, 0, 0, true, "wait-state Title|Playing|Paused|Result SECONDS"}},
        {"wait-online", {Kind::WaitOnline, 1, 1, false, "wait-online SECONDS"}},
        {"wait-synced", {Kind::WaitSynced, 1, 1, false, "wait-synced SECONDS"}},
        {"wait-node", {Kind::WaitNode, 0, 0, true, "wait-node NAME SECONDS"}},
        {"wait-text", {Kind::WaitText, 0, 0, true, "wait-text TEXT SECONDS"}},
        {"wait-file", {Kind::WaitFile, 0, 0, true, "wait-file PATH SECONDS"}},
        {"wait-host", {Kind::WaitHost, 1, 1, false, "wait-host SECONDS"}},
        {"tap", {Kind::Tap, 2, 2, false, "tap X Y"}},
        {"drag", {Kind::Drag, 4, 5, false, "drag X1 Y1 X2 Y2 [SECONDS]"}},
        {"tap-node", {Kind::TapNode, 0, 0, true, "tap-node NAME"}},
        {"tap-text", {Kind::TapText, 0, 0, true, "tap-text TEXT"}},
        {"tap-sector", {Kind::TapSector, 1, 1, false, "tap-sector ID"}},
        {"drag-sector", {Kind::DragSector, 2, 2, false, "drag-sector FROM TO"}},
        {"key", {Kind::Key, 0, 0, true, "key NAME"}},
        {"type", {Kind::Type, 0, 0, true, "type TEXT"}},
        {"type-file", {Kind::TypeFile, 0, 0, true, "type-file PATH"}},
        {"screenshot", {Kind::Screenshot, 0, 0, true, "screenshot PATH"}},
        {"state", {Kind::State, 0, 0, true, "state PATH"}},
        {"ui", {Kind::Ui, 0, 0, true, "ui PATH"}},
        {"take-island", {Kind::TakeIsland, 0, 0, false, "take-island"}},
        {"quit", {Kind::Quit, 0, 0, false, "quit"}},
    };
    return commands;
}

// The whole word has to be a number: "5s" stops before its end and is refused, and so is an empty
// word. from_chars does accept "inf" and "nan", so the finite check turns those away.
std::optional<double> ReadNumber(std::string_view word) {
    double value = 0;
    auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (ec != std::errc() || end != word.data() + word.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

// "Playing 30": the state stays the text, the seconds become the number.
bool ReadStateWait(ScriptCommand& command) {
    // With only one word, seconds stays empty and ReadNumber refuses it; a third word is refused
    // too. The command changes only once everything has passed.
    std::istringstream words(command.text);
    std::string state, seconds, extra;
    words >> state >> seconds;
    if (words >> extra) return false;
    auto limit = ReadNumber(seconds);
    if (!limit || *limit <= 0) return false;
    // These names have to match what StateName in the script driver returns, since the wait
    // compares the two as strings.
    if (state != "Title" && state != "Playing" && state != "Paused" && state != "Result") return false;
    command.text = state;
    command.numbers = {*limit};
    return true;
}

// "Btn_My listings 20": the last word becomes the seconds, the rest before it stays the text (a name or a
// label may hold spaces).
bool ReadTextWait(ScriptCommand& command) {
    // The text arrives trimmed, so a word follows the last blank. In "Btn_My listings 20" the
    // split is at index 15: "20" is read as the seconds and "Btn_My listings" stays.
    const size_t split = command.text.find_last_of(" \t");
    if (split == std::string::npos) return false;
    auto limit = ReadNumber(std::string_view(command.text).substr(split + 1));
    if (!limit || *limit <= 0) return false;
    command.text = engine::Trim(command.text.substr(0, split));
    command.numbers = {*limit};
    return true;
}

// The upper limit keeps the value within an int, to which the driver casts sector ids.
bool IsWholeNumber(double value) {
    return value >= 0 && value == std::floor(value) && value < 1e9;
}

// Checks that go beyond the count of numbers; an empty text when the command is fine.
std::string CheckValues(const ScriptCommand& command) {
    // ParseLine has already checked how many numbers there are, so the kinds that read n[0] below
    // do have one.
    const auto& n = command.numbers;
    switch (command.kind) {
        case Kind::Wait:
            if (n[0] < 0) return "wait needs a time of 0 seconds or more";
            break;
        case Kind::WaitOnline:
            if (n[0] <= 0) return "wait-online needs a time above 0 seconds";
            break;
        case Kind::WaitSynced:
            if (n[0] <= 0) return "wait-synced needs a time above 0 seconds";
            break;
        case Kind::WaitHost:
            if (n[0] <= 0) return "wait-host needs a time above 0 seconds";
            break;
        case Kind::Drag:
            // Only the five-number form carries a time; with four numbers there is no n[4] to look
            // at.
            if (n.size() == 5 && n[4] <= 0) return "a drag's time must be above 0 seconds";
            break;
        case Kind::TapSector:
        case Kind::DragSector:
            for (double id : n)
                if (!IsWholeNumber(id)) return "sector ids are whole numbers from 0";
            break;
        case Kind::Key:
            if (command.key == SDLK_UNKNOWN)
                return "unknown key '" + command.text + "' (try Escape, Return, Space, A)";
            break;
        default:
            break;
    }
    return {};
}

std::optional<ScriptCommand> ParseLine(std::string_view line, int number, std::string& message) {
    std::string_view rest = line;
    // For a line of one word, such as "quit", split is npos: word takes the whole line and rest
    // becomes empty.
    size_t split = rest.find_first_of(" \t");
    std::string_view word = rest.substr(0, split);
    rest = split == std::string_view::npos ? std::string_view() : rest.substr(split + 1);

    auto it = Commands().find(word);
    if (it == Commands().end()) {
        message = "unknown command '" + std::string(word) + "'";
        return std::nullopt;
    }
    const Grammar& grammar = it->second;
    ScriptCommand command{grammar.kind, number, {}, {}, SDLK_UNKNOWN};
    std::string usage = std::string("expected '") + grammar.usage + "'";

    if (grammar.takesText) {
        command.text = engine::Trim(rest);
        if (command.text.empty()) {
            message = usage;
            return std::nullopt;
        }
        // SDL gives SDLK_UNKNOWN for a name it does not know; CheckValues turns that into the
        // message.
        if (grammar.kind == Kind::Key) command.key = SDL_GetKeyFromName(command.text.c_str());
        const bool textWait =
            grammar.kind == Kind::WaitNode || grammar.kind == Kind::WaitText || grammar.kind == Kind::WaitFile;
        // Both readers rewrite the command in place, moving the seconds from text to numbers, so
        // text waits reach the driver with their limit in numbers[0].
        if ((grammar.kind == Kind::WaitState && !ReadStateWait(command)) || (textWait && !ReadTextWait(command))) {
            message = usage;
            return std::nullopt;
        }
    } else {
        std::istringstream split{std::string(rest)};
        std::vector<std::string> words;
        for (std::string value; split >> value;) words.push_back(value);
        int count = static_cast<int>(words.size());
        // The count is checked before the words are read, so "tap x" reports the usage rather than
        // a bad number.
        if (count < grammar.minNumbers || count > grammar.maxNumbers) {
            message = usage;
            return std::nullopt;
        }
        for (const std::string& value : words) {
            auto read = ReadNumber(value);
            if (!read) {
                message = "'" + value + "' is not a number; " + usage;
                return std::nullopt;
            }
            command.numbers.push_back(*read);
        }
    }
    // An empty message means the values are fine; each failing path leaves a message for
    // ParseScript to pass on.
    message = CheckValues(command);
    if (!message.empty()) return std::nullopt;
    return command;
}

}  // namespace

// On failure the commands already read are dropped and error is filled; on success error is left
// as it was. A text with only blank lines and notes gives an empty list, not a failure.
std::optional<std::vector<ScriptCommand>> ParseScript(std::string_view text, ScriptError& error) {
    std::vector<ScriptCommand> commands;
    std::istringstream lines{std::string(text)};
    std::string raw;
    // Skipped lines are counted too, so the reported number is the line's place in the script
    // file.
    for (int number = 1; std::getline(lines, raw); ++number) {
        std::string line = engine::Trim(raw);
        if (line.empty() || line[0] == '#') continue;
        std::string message;
        auto command = ParseLine(line, number, message);
        if (!command) {
            error = {number, message};
            return std::nullopt;
        }
        commands.push_back(std::move(*command));
    }
    return commands;
}

}  // namespace app
