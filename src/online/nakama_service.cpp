#include "online/nakama_service.h"

namespace online {

std::string NakamaService::Status() const {
    return Online() ? "Online as " + Save.playerName : status;
}

}  // namespace online
