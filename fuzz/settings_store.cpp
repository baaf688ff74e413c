// The settings store's file as the game finds it on the device.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>

#include "engine/log.h"
#include "engine/key_value_store.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Every unreadable input is warned about; the fuzzer is not slowed down writing them.
    static const bool quiet = (engine::Log::SetQuiet(true), true);
    (void)quiet;
    namespace fs = std::filesystem;
    static const fs::path folder = fs::temp_directory_path() / ("brakmoor-fuzz-store-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const fs::path file = folder / "settings.json";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    engine::KeyValueStore store(file);
    store.GetString("brakmoor_save_v1");
    store.GetInt("sendPercent");
    // An unreadable file is moved aside; the next input starts from an empty folder.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) fs::remove(entry.path(), ec);
    return 0;
}
