// The island layout a host sends in its start message, read and written again.
#include <cstdint>
#include <string_view>

#include "records/json_io.h"
#include "records/map_layout.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto layout = records::FromJsonText<records::MapLayout>(text)) records::ToJsonText(*layout);
    return 0;
}
