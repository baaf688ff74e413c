// The leaderboard, season archive and friends calls: each one server function with its records.
#include "online/nakama_call.h"
#include "online/nakama_service.h"
#include "records/social_records.h"

namespace online {

using records::ToJsonText;

void NakamaService::GetLeaderboard(const std::string& board, const std::string& view,
                                   std::function<void(records::BoardResult)> onOk, TextFn onFail,
                                   bool season) {
    // Without a connection the request is never made: onFail, if there is one, gets Status()
    // before this method returns, and onOk is dropped unused.
    if (!Online()) {
        if (onFail) onFail(Status());
        return;
    }
    Call<records::BoardResult>("get_leaderboard", ToJsonText(records::BoardRequest{board, view, season}),
                               std::move(onOk), std::move(onFail));
}

void NakamaService::GetSeasonArchive(std::function<void(records::ArchiveResult)> onOk, TextFn onFail) {
    if (!Online()) {
        if (onFail) onFail(Status());
        return;
    }
    // The season archive takes no arguments, so the payload is an empty JSON object instead of a
    // request record.
    Call<records::ArchiveResult>("season_archive", "{}", std::move(onOk), std::move(onFail));
}

// The friends calls test nothing first and go straight to Call or CallRpc, so a failure reaches
// the screen only through the onFail handed on.
void NakamaService::GetFriends(std::function<void(records::FriendInfo)> onOk, TextFn onFail) {
    Call<records::FriendInfo>("friend_info", "{}", std::move(onOk), std::move(onFail));
}

void NakamaService::AddFriend(const std::string& code, std::function<void(records::FriendAdded)> onOk,
                              TextFn onFail) {
    Call<records::FriendAdded>("friend_add", ToJsonText(records::CodeRequest{code}), std::move(onOk),
                               std::move(onFail));
}

void NakamaService::RemoveFriend(const std::string& id, std::function<void()> onOk, TextFn onFail) {
    // CallRpc serves here because the reply's text is ignored: success alone is the answer. onOk
    // moves into the lambda, which keeps it alive after this method returns.
    CallRpc(
        "friend_remove", ToJsonText(records::IdRequest{id}),
        [onOk = std::move(onOk)](const std::string&) {
            if (onOk) onOk();
        },
        std::move(onFail));
}

}  // namespace online
