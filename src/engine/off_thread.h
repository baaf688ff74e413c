#pragma once
#include <future>

namespace engine {

// How work meant for a helper thread starts with std::async: on its own thread on a desktop; in the
// browser build, which runs on the page's one thread, when its result is first asked for.
#ifdef __EMSCRIPTEN__
inline constexpr std::launch OffThread = std::launch::deferred;
#else
inline constexpr std::launch OffThread = std::launch::async;
#endif

}  // namespace engine
