#pragma once
#include <filesystem>
#include <string_view>

namespace engine {

// Process-wide log: every line goes to standard error and, once a file is set, to that file too.
namespace Log {
void Info(std::string_view message);
void Warn(std::string_view message);
// Appends to this file from now on (created with its folder); a file that cannot be opened is reported
// once, and false returned.
bool SetFile(const std::filesystem::path& file);
// Writes the dated lines to standard output, whatever it is (a terminal, a pipe, a service manager's
// socket), instead of a file.
void SetStandardOutput();
// Mutes standard error (the file still gets every line); tests and tools use it to keep their output clean.
void SetQuiet(bool quiet);
}  // namespace Log

}  // namespace engine
