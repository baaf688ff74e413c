#pragma once
// Signing in and the account's life: Google sign-in (linking an account this machine made by its
// device id), e-mail sign-in by a one-time code, the commander name, sign-out and deleting the account.
// A sign-in settles the account's progress with this device's before the game goes on online.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "engine/routine.h"
#include "online/cloud_sync.h"
#include "online/connection.h"
#include "online/nakama_client.h"
#include "online/player_profile.h"
#include "progression/save_data.h"
#include "records/server_records.h"

namespace online {

class Accounts {
  public:
    using TextFn = std::function<void(const std::string&)>;
    using DoneFn = std::function<void(bool)>;

    // An e-mail account's id on the server is this prefix and the address.
    static constexpr const char* EmailPrefix = "em:";
    // A sign-out waits this long (real seconds) for the last sync.
    static constexpr double SignOutSyncWait = 8;

    Accounts(NakamaClient& client, Connection& connection, CloudSync& sync, PlayerProfile& profile,
             progression::SaveData& save);

    // Once a frame: runs the Google sign-in results other threads queued.
    void Update();

    // Google sign-in; onOk(needsName) when signed in, needsName when the account has no name yet.
    void SignIn(DoneFn onOk, TextFn onFail);
    void EmailSendCode(const std::string& email, std::function<void()> onSent, TextFn onFail);
    void EmailVerify(const std::string& email, const std::string& code, DoneFn onOk, TextFn onFail);
    // Registers the commander name; done(false) when it is taken or the call failed.
    void ChooseName(const std::string& name, DoneFn done);
    // Syncs (waiting at most 8 s), ends the session on the server (or at the next connect when it cannot
    // be reached), keeps progress the server did not get for the next sign-in to this account, forgets
    // the account and resets the local save.
    void SignOut(std::function<void()> done = {});
    // Deletes the account on the server; the local save is left to the caller.
    void DeleteAccount(std::function<void()> onOk, TextFn onFail);

  private:
    engine::Routine GoogleSequence(std::string idToken, DoneFn onOk, TextFn onFail);
    engine::Routine EmailSendSequence(std::string address, std::function<void()> onSent, TextFn onFail);
    engine::Routine EmailVerifySequence(std::string address, std::string code, DoneFn onOk, TextFn onFail);
    // Both sign-ins once a session is held: who signed in (`whoCall`), then FinishSignIn; or a failure.
    engine::Routine WithSession(records::Session session, std::string whoCall, std::string payload,
                                std::string method, std::string error, DoneFn onOk, TextFn onFail);
    engine::Routine FinishSignIn(std::optional<records::GoogleReply> who, std::string method, DoneFn onOk);
    engine::Routine ChooseNameSequence(DoneFn done);
    engine::Routine SignOutSequence(std::function<void()> done);
    // A sign-in sequence begins: no session, the server counted as answering until it does not.
    void BeginSignIn();

    NakamaClient& client;
    Connection& connection;
    CloudSync& sync;
    PlayerProfile& profile;
    progression::SaveData& save;
    engine::RoutineGroup routines;
};

}  // namespace online
