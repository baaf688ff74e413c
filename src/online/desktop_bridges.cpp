// The platform's side of the profile and the share button, as a desktop gives it.
#include <SDL.h>

#include "engine/clock.h"
#include "engine/device.h"
#include "engine/log.h"
#include "online/nakama_service.h"

namespace online {

std::string NakamaService::TimeZoneId() {
    return engine::TimeZoneId();
}

std::string NakamaService::SimCountry() {
    return "";
}

std::string NakamaService::RegionCode() {
    return engine::RegionCode();
}

bool NakamaService::ShareText(const std::string& text, const std::string&) {
    if (SDL_SetClipboardText(text.c_str()) != 0) engine::Log::Warn(std::string("copy failed: ") + SDL_GetError());
    return false;
}

}  // namespace online
