// The save record as the game reads it from its settings store or a cloud pull.
#include <cstdint>
#include <string_view>

#include "engine/log.h"
#include "progression/save_data.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Every unreadable input is warned about; the fuzzer is not slowed down writing them.
    static const bool quiet = (engine::Log::SetQuiet(true), true);
    (void)quiet;
    progression::SaveData::FromText(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
