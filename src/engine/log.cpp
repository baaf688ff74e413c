/*
 * Passes each message to Write, which puts it undated on standard error unless muted, and dated on
 * the chosen file or standard output. The setters change the same shared sink under its mutex, so
 * a switch of target cannot split a line.
 */
#include "engine/log.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iostream>
#include <mutex>

namespace engine::Log {
namespace {

struct Sink {
    std::mutex mutex;
    std::ofstream file;
    std::ostream* dated = nullptr;  // the file, standard output, or nothing
    bool quiet = false;
};

Sink& sink() {
    // Built on first use, so logging also works during static initialization.
    static Sink s;
    return s;
}

std::string Timestamp() {
    auto now = std::chrono::system_clock::now();
    std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    return buf;
}

void Write(std::string_view level, std::string_view message) {
    Sink& s = sink();
    std::lock_guard lock(s.mutex);
    if (!s.quiet) std::cerr << level << ": " << message << '\n';
    // std::endl flushes each line, so it is not left in the stream's buffer if the process
    // crashes.
    if (s.dated) *s.dated << Timestamp() << ' ' << level << ": " << message << std::endl;
}

}  // namespace

void Info(std::string_view message) {
    Write("info", message);
}
void Warn(std::string_view message) {
    Write("warning", message);
}

bool SetFile(const std::filesystem::path& file) {
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    Sink& s = sink();
    bool opened = false;
    {
        std::lock_guard lock(s.mutex);
        s.file.close();
        s.file.open(file, std::ios::app);
        opened = s.file.is_open();
        // When opening fails, the previous target is gone too and dated lines stop.
        s.dated = opened ? &s.file : nullptr;
    }
    // Warn locks the same non-recursive mutex, so it must run after the block above has released
    // it.
    if (!opened) Warn("cannot open log file " + file.string());
    return opened;
}

void SetStandardOutput() {
    Sink& s = sink();
    std::lock_guard lock(s.mutex);
    s.file.close();
    s.dated = &std::cout;
}

void SetQuiet(bool quiet) {
    std::lock_guard lock(sink().mutex);
    sink().quiet = quiet;
}

}  // namespace engine::Log
