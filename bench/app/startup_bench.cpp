// Start-up to the first frame on the screen, as the player sees it: each run starts the game itself
// (headless, offline, with the intro, in a data folder of its own, so every run is a first start with a
// cold settings store) and is timed from just before the process starts to the moment its log says the
// first frame was shown. The time to stop the game afterwards is not counted.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

namespace {

// Runs the game at `width` x `height` for one frame; the time until the first-frame line, in seconds,
// or a negative number when the line never came.
double TimeToFirstFrame(int width, int height, const std::filesystem::path& data) {
    std::filesystem::remove_all(data);
    std::filesystem::create_directories(data);
    int pipe[2];
    if (::pipe(pipe) != 0) return -1;
    std::string size = std::to_string(width) + "x" + std::to_string(height);
    auto start = std::chrono::steady_clock::now();
    pid_t child = fork();
    if (child == 0) {
        ::dup2(pipe[1], STDERR_FILENO);
        ::close(pipe[0]);
        ::close(pipe[1]);
        ::setenv("BRAKMOOR_DATA_DIR", data.c_str(), 1);
        ::execl(BRAKMOOR_GAME_BINARY, BRAKMOOR_GAME_BINARY, "--headless", "--offline", "--frames", "1", "--size",
                size.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    ::close(pipe[1]);
    double seconds = -1;
    // The log's lines reach standard error unbuffered, one write each.
    if (FILE* lines = ::fdopen(pipe[0], "r")) {
        char line[512];
        while (std::fgets(line, sizeof line, lines)) {
            if (seconds < 0 && std::string(line).find("first frame shown") != std::string::npos)
                seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
        std::fclose(lines);
    }
    ::waitpid(child, nullptr, 0);
    return seconds;
}

void BM_StartToFirstFrame(benchmark::State& state) {
    auto data = std::filesystem::temp_directory_path() / ("brakmoor-startup-bench-" + std::to_string(getpid()));
    for (auto _ : state) {
        double seconds = TimeToFirstFrame(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), data);
        if (seconds < 0) {
            state.SkipWithError("the game showed no first frame");
            break;
        }
        state.SetIterationTime(seconds);
    }
    std::filesystem::remove_all(data);
}
BENCHMARK(BM_StartToFirstFrame)
    ->Args({540, 960})
    ->Args({1080, 1920})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

}  // namespace
