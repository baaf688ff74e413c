/*
 * Loads FFmpeg's shared libraries at run time and fills a table of function pointers from them.
 * The work is done once per process, and every caller then gets the same outcome, the table or the
 * error. One macro list makes both the table's fields and their lookups, so a function added there
 * is declared and found together.
 */
#include "engine/video/ffmpeg_library.h"

#include <dlfcn.h>

#include <array>
#include <mutex>

namespace engine::video {
namespace {

// The versions the decoder was built against: another major version has another binary interface.
#define BRAKMOOR_SONAME(lib, major) "lib" lib ".so." AV_STRINGIFY(major)
// For major version N the first name is libavutil.so.N.
constexpr std::array<const char*, 5> kLibraries{BRAKMOOR_SONAME("avutil", LIBAVUTIL_VERSION_MAJOR),
                                                BRAKMOOR_SONAME("swresample", LIBSWRESAMPLE_VERSION_MAJOR),
                                                BRAKMOOR_SONAME("swscale", LIBSWSCALE_VERSION_MAJOR),
                                                BRAKMOOR_SONAME("avcodec", LIBAVCODEC_VERSION_MAJOR),
                                                BRAKMOOR_SONAME("avformat", LIBAVFORMAT_VERSION_MAJOR)};
#undef BRAKMOOR_SONAME

struct Opened {
    FFmpeg functions;
    std::string error;  // empty once every function was found
};

Opened Open() {
    Opened opened;
    std::array<void*, kLibraries.size()> handles{};
    for (size_t i = 0; i < kLibraries.size(); ++i) {
        // Kept open for the rest of the process, as linking them would.
        handles[i] = ::dlopen(kLibraries[i], RTLD_LAZY | RTLD_LOCAL);
        if (!handles[i]) {
            const char* why = ::dlerror();
            opened.error = std::string("cannot open ") + kLibraries[i] + (why ? std::string(": ") + why : "");
            return opened;
        }
    }
    // The list does not say which library holds a function, so each is tried in turn. Only the
    // first missing name is reported.
    auto find = [&](auto& pointer, const char* name) {
        for (void* handle : handles)
            if (void* symbol = ::dlsym(handle, name)) {
                pointer = reinterpret_cast<std::remove_reference_t<decltype(pointer)>>(symbol);
                return;
            }
        if (opened.error.empty()) opened.error = std::string("FFmpeg has no ") + name;
    };
// For av_strerror this makes find(opened.functions.av_strerror, "av_strerror").
#define BRAKMOOR_FFMPEG_FIND(name) find(opened.functions.name, #name);
    BRAKMOOR_FFMPEG_FUNCTIONS(BRAKMOOR_FFMPEG_FIND)
#undef BRAKMOOR_FFMPEG_FIND
    if (opened.error.empty()) opened.functions.av_log_set_level(AV_LOG_QUIET);
    return opened;
}

}  // namespace

const FFmpeg* OpenFFmpeg(std::string& error) {
    static std::once_flag once;
    static Opened opened;
    // Other threads wait here during the first load. A failure is kept too: later calls return it
    // without trying again.
    std::call_once(once, [] { opened = Open(); });
    error = opened.error;
    return opened.error.empty() ? &opened.functions : nullptr;
}

}  // namespace engine::video
