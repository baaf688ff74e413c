/*
 * Builds the shared command list on first use, whatever order the static registrations run in.
 */
#include "cli.h"

namespace cli {

std::vector<Command>& Commands() {
    static std::vector<Command> commands;
    return commands;
}

}  // namespace cli
