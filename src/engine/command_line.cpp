/*
 * Turns command-line words into writes to the caller's variables. Registration stores one entry
 * per option, holding a callback that checks and assigns its value; parsing looks up each option
 * word and runs its callback, and the usage text is built from the same entries. Register options
 * before parsing, and keep the target variables alive until it is done, because the callbacks hold
 * references to them. Values are assigned as words are read, so those ahead of a bad word stay
 * changed.
 */
#include "engine/command_line.h"

#include <charconv>
#include <cstdio>
#include <iostream>

namespace engine {

CommandLine::CommandLine(std::string program, std::string summary)
    : program_(std::move(program)), summary_(std::move(summary)) {}

void CommandLine::Flag(std::string name, std::string help, bool& target) {
    entries_.push_back({std::move(name), "", std::move(help), false, [&target](const std::string&) {
                            target = true;
                            return std::string();
                        }});
}

void CommandLine::Option(std::string name, std::string valueName, std::string help,
                         std::function<std::string(const std::string&)> parse) {
    entries_.push_back({std::move(name), std::move(valueName), std::move(help), true, std::move(parse)});
}

void CommandLine::Text(std::string name, std::string valueName, std::string help, std::string& target) {
    Option(std::move(name), std::move(valueName), std::move(help), [&target](const std::string& v) {
        target = v;
        return std::string();
    });
}

void CommandLine::Integer(std::string name, std::string valueName, std::string help, long long& target,
                          long long min, long long max) {
    // The name is copied, not moved, because the lambda in the same call captures it for its error
    // texts and argument evaluation order is unspecified.
    Option(name, std::move(valueName), std::move(help), [&target, min, max, name](const std::string& v) {
        long long value = 0;
        auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), value);
        // from_chars stops at the first character it cannot use, so "12x" parses as 12 with `end`
        // on the 'x' and is refused here. Empty text and numbers too large for long long set `ec`.
        if (ec != std::errc() || end != v.data() + v.size())
            return name + " expects a whole number, not '" + v + "'";
        if (value < min || value > max)
            return name + " must be from " + std::to_string(min) + " to " + std::to_string(max);
        target = value;
        return std::string();
    });
}

void CommandLine::AllowPositional(std::string valueName, std::vector<std::string>& target) {
    positionalName_ = std::move(valueName);
    positional_ = &target;
}

std::optional<int> CommandLine::Parse(int argc, char** argv, int first) {
    std::vector<std::string> args;
    for (int i = first; i < argc; ++i) args.emplace_back(argv[i]);
    return Parse(args);
}

std::optional<int> CommandLine::Parse(const std::vector<std::string>& args) {
    auto fail = [&](const std::string& why) {
        std::cerr << program_ << ": " << why << " (see --help)\n";
        return std::optional<int>(2);
    };
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--help" || arg == "-h") {
            std::cout << Usage();
            return 0;
        }
        // A single dash does not make an option: "-v" is treated as a positional word.
        if (arg.rfind("--", 0) != 0) {
            if (!positional_) return fail("unexpected argument '" + arg + "'");
            positional_->push_back(arg);
            continue;
        }
        std::string name = arg, value;
        bool inlineValue = false;
        // Only the first '=' splits, so "--name=a=b" gives the value "a=b", and "--name=" counts
        // as giving an empty value.
        if (auto eq = arg.find('='); eq != std::string::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
            inlineValue = true;
        }
        const Entry* entry = nullptr;
        // The search runs to the end, so the later of two entries with one name wins.
        for (auto& e : entries_)
            if (e.name == name) entry = &e;
        if (!entry) return fail("unknown option '" + name + "'");
        if (entry->takesValue && !inlineValue) {
            if (i + 1 >= args.size()) return fail(name + " needs a value (" + entry->valueName + ")");
            // The next word is taken as the value even when it starts with "--"; advancing `i`
            // keeps it from being read again as an option.
            value = args[++i];
        } else if (!entry->takesValue && inlineValue) {
            return fail(name + " takes no value");
        }
        if (std::string error = entry->apply(value); !error.empty()) return fail(error);
    }
    return std::nullopt;
}

std::string CommandLine::Usage() const {
    std::string out = "Usage: " + program_ + " [options]";
    if (positional_) out += " " + positionalName_;
    out += "\n" + summary_ + "\n\nOptions:\n";
    for (auto& e : entries_) {
        std::string left = "  " + e.name + (e.valueName.empty() ? "" : " " + e.valueName);
        if (left.size() < 28)
            left.resize(28, ' ');
        else
            left += "  ";
        out += left + e.help + "\n";
    }
    out += "  --help                    show this help and exit\n";
    return out;
}

bool ParseSize(const std::string& text, int& width, int& height) {
    int w = 0, h = 0;
    char x = 0, extra = 0;
    // The last %c must find nothing: "540x960" fills three fields, while "540x960p" fills four and
    // is refused.
    if (std::sscanf(text.c_str(), "%d%c%d%c", &w, &x, &h, &extra) != 3 || (x != 'x' && x != 'X'))
        return false;
    // The outputs are assigned only after this check, so a refused text leaves them unchanged.
    if (w < 16 || h < 16 || w > 8192 || h > 8192) return false;
    width = w;
    height = h;
    return true;
}

}  // namespace engine
