#pragma once
#include <functional>
#include <string>
#include <vector>

namespace cli {

// One command of brakmoor-cli ("save", "island", ...). `run` gets the words after the command name
// and returns the exit status: 0 done, 1 failed, 2 bad usage (with a one-line reason on stderr).
struct Command {
    std::string name;
    std::string summary;
    std::function<int(const std::vector<std::string>& args)> run;
};

// Each *_commands.cpp registers its commands with a static Registration.
std::vector<Command>& Commands();

struct Registration {
    explicit Registration(Command command) { Commands().push_back(std::move(command)); }
};

}  // namespace cli
