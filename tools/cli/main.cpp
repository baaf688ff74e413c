/*
 * Looks up the first word among the commands registered before main started, and returns the
 * status of the one it runs. Help goes to stdout with status 0. A missing or unknown command gets
 * one line on stderr and status 2.
 */
#include <algorithm>
#include <iostream>

#include "cli.h"
#include "engine/log.h"

namespace {

void PrintUsage(std::ostream& out) {
    // Sorts a copy, leaving the shared list in the order of registration.
    auto commands = cli::Commands();
    std::sort(commands.begin(), commands.end(), [](auto& a, auto& b) { return a.name < b.name; });
    out << "Usage: brakmoor-cli COMMAND [options]\n"
           "The maintainer tool of Brakmoor: rules, islands, battles and saves, headless.\n\nCommands:\n";
    for (auto& c : commands) {
        std::string left = "  " + c.name;
        // Summaries start at column 14; a name of more than 10 letters pushes its own further
        // right but keeps two spaces.
        left.resize(std::max<size_t>(left.size() + 2, 14), ' ');
        out << left << c.summary << "\n";
    }
    out << "\n'brakmoor-cli COMMAND --help' describes one command.\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "brakmoor-cli: a command is required (see --help)\n";
        return 2;
    }
    std::string name = argv[1];
    if (name == "--help" || name == "-h" || name == "help") {
        PrintUsage(std::cout);
        return 0;
    }
    engine::Log::SetQuiet(true);  // the tool's own output goes to stdout; warnings still reach the log file
    for (auto& command : cli::Commands()) {
        if (command.name == name) return command.run(std::vector<std::string>(argv + 2, argv + argc));
    }
    std::cerr << "brakmoor-cli: unknown command '" << name << "' (see --help)\n";
    return 2;
}
