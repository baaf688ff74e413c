/*
 * Turns each friend action into one server call, run as a routine in this object's group, with the
 * outcome handed to onOk or onFail.
 */
#include "online/friends.h"

#include "online/nakama_call.h"
#include "records/social_records.h"

namespace online {

using records::ToJsonText;

void Friends::GetFriends(std::function<void(records::FriendInfo)> onOk, TextFn onFail) {
    routines.Start(
        client.CallRoutine<records::FriendInfo>("friend_info", "{}", std::move(onOk), std::move(onFail)),
        "friends");
}

void Friends::AddFriend(const std::string& code, std::function<void(records::FriendAdded)> onOk,
                        TextFn onFail) {
    // The template argument names the record the answer is read into; the request is turned into
    // JSON here, before the routine starts.
    routines.Start(
        client.CallRoutine<records::FriendAdded>("friend_add", ToJsonText(records::CodeRequest{code}),
                                                 std::move(onOk), std::move(onFail)),
        "add friend");
}

void Friends::RemoveFriend(const std::string& id, std::function<void()> onOk, TextFn onFail) {
    routines.Start(client.RpcRoutine(
                       "friend_remove", ToJsonText(records::IdRequest{id}),
                       [onOk = std::move(onOk)](const std::string&) {
                           // The answer's text is ignored, since success alone is reported; onOk
                           // may be empty.
                           if (onOk) onOk();
                       },
                       std::move(onFail)),
                   "remove friend");
}

}  // namespace online
