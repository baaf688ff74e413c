// The rich-text tokenizer, over any text a label may be given (names and notes from the server too).
#include <cstdint>
#include <string_view>

#include "engine/ui/rich_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    engine::ui::ParseRichText(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
