#pragma once
#include <string_view>

namespace progression {

// Accent colours of catalogue rows as "#RRGGBB". Progression sits below the drawing code, so it keeps
// the palette's values by name here; the interface turns them into colours.
namespace Accent {
inline constexpr std::string_view Sky = "#6AAFD9";
inline constexpr std::string_view Grape = "#9A88D6";
inline constexpr std::string_view GoldDeep = "#E3A857";
inline constexpr std::string_view Leaf = "#6BBF84";
inline constexpr std::string_view Coral = "#E58A7E";
inline constexpr std::string_view CommonItem = "#9FB3A6";
}  // namespace Accent

}  // namespace progression
