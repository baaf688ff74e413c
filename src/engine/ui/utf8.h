#pragma once
#include <string>
#include <string_view>

namespace engine::ui {

// Code points of a UTF-8 text; invalid sequences become U+FFFD.
std::u32string DecodeUtf8(std::string_view text);
std::string EncodeUtf8(std::u32string_view text);

}  // namespace engine::ui
