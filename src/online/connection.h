#pragma once
// Keeps a signed-in game connected: resumes the stored sign-in, runs the steps after each connect
// (the season figures, the account's progress, the profile), checks in every minute and asks whether
// the server is there every few seconds between, and while the server does not answer tries again by
// itself with back-off. It owns the reconnects the call layer asks for (online/nakama_client.h).
#include <functional>

#include "engine/routine.h"
#include "online/cloud_sync.h"
#include "online/nakama_client.h"
#include "online/player_profile.h"

namespace online {

class Connection {
  public:
    using DoneFn = std::function<void(bool)>;
    static constexpr double CheckInSeconds = 60;
    // Between check-ins the game asks the server's cheapest address whether it is there, so a server that
    // went away is noticed within seconds even when the player asks for nothing.
    static constexpr double ProbeSeconds = 5;

    // Takes over the client's ReachChanged and SessionExpired until it goes.
    Connection(NakamaClient& client, CloudSync& sync, PlayerProfile& profile);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Called when the server stops answering a signed-in game (false) and when it answers again (true).
    std::function<void(bool online)> OnlineChanged;

    // Resumes the stored sign-in by refresh token, then the after-connect sequence; done(online).
    void Connect(DoneFn done = {});
    // What follows every connect and sign-in that holds a named account: the season figures, the
    // account's progress settled with this device's, the profile, and the check-ins from then on.
    engine::Routine AfterConnect();
    // The app came back to the foreground: fresh season figures while online.
    void OnForeground();

  private:
    engine::Routine ConnectSequence(DoneFn done);
    engine::Routine CheckInLoop();
    // One try to reach the server again: the session's check-in, or the stored sign-in.
    engine::Routine Retry();
    void StartCheckIn();
    void ReachChanged(bool reachable);

    NakamaClient& client;
    CloudSync& sync;
    PlayerProfile& profile;
    engine::RoutineHandle checkIn;
    engine::RoutineGroup routines;
};

}  // namespace online
