/*
 * Drives the connection through routines that hand over to one another. Connect starts
 * ConnectSequence, which trades the refresh token for a session and then runs AfterConnect, or,
 * when nothing answers, leaves the retries to the check-in loop. AfterConnect ends by starting
 * that same loop, which probes while online and calls Retry while the server is unreachable. The
 * client reports lost reach and expired sessions through callbacks that the constructor sets and
 * the destructor clears.
 */
#include "online/connection.h"

#include "engine/log.h"
#include "records/json_io.h"

// Every co_await here waits on a named awaiter: GCC 12 destroys temporaries of the awaited expression
// twice when the routine suspends inside it.

namespace online {

using engine::net::HttpReply;
using records::FromJsonText;
using records::ToJsonText;

Connection::Connection(NakamaClient& client, CloudSync& sync, PlayerProfile& profile)
    : client(client), sync(sync), profile(profile) {
    client.ReachChanged = [this](bool reachable) { ReachChanged(reachable); };
    client.SessionExpired = [this] {
        // One background refresh, however many calls were refused meanwhile.
        if (this->client.SignedIn() && !this->client.Connecting()) Connect();
    };
}

Connection::~Connection() {
    // Both callbacks hold this object's address, so they must be gone before it is.
    client.ReachChanged = {};
    client.SessionExpired = {};
    // The loop was started in the engine's shared group, not in routines, so it is stopped by
    // hand.
    checkIn.Stop();
}

void Connection::OnForeground() {
    if (!client.Online()) return;
    routines.Start(client.RpcRoutine("season_info", "{}",
                                     [this](const std::string& payload) { client.StoreSeason(payload); }, {}),
                   "season");
}

void Connection::Connect(DoneFn done) {
    if (client.Connecting()) {
        // False here says only that this call started nothing; the attempt under way reports to
        // its own caller.
        if (done) done(false);
        return;
    }
    if (!client.SignedIn()) {
        client.SetStatus("Not signed in");
        if (done) done(false);
        return;
    }
    routines.Start(ConnectSequence(std::move(done)), "connect");
}

engine::Routine Connection::ConnectSequence(DoneFn done) {
    client.SetConnecting(true);
    client.Keep(std::nullopt);
    client.SetStatus("Connecting to the game server...");
    // Read before the next line clears it: at the end, OnlineChanged(true) is due only if the
    // server had been lost.
    const bool wasUnreachable = client.Unreachable();
    client.SetUnreachable(false);

    auto refresh = client.Refresh(client.RefreshToken());
    HttpReply reply = co_await refresh;
    auto session = reply.Ok() ? FromJsonText<records::Session>(reply.body) : std::nullopt;
    if (session && !session->token.empty()) {
        client.Keep(session);
    } else if (NakamaClient::NoAnswer(reply.status) || reply.Ok()) {
        // A success the game cannot read is no server of ours answering: the sign-in stays for later.
        client.SetStatus(NakamaClient::UnreachableStatus);
        client.SetUnreachable(true);
    } else {
        // The server answered and refused, so only a new sign-in by the player can help.
        client.ForgetRefreshToken();
        client.SetStatus("Please sign in again");
    }
    client.SetConnecting(false);
    if (client.Online()) {
        engine::Routine after = AfterConnect();
        co_await after;
        if (wasUnreachable && client.Online() && OnlineChanged) OnlineChanged(true);
    } else if (client.Unreachable() && !client.Config().Offline) {
        StartCheckIn();  // tried again on its own, with back-off
    }
    if (done) done(client.Online());
}

engine::Routine Connection::AfterConnect() {
    auto seasonCall = client.Rpc("season_info", "{}");
    RpcResult season = co_await seasonCall;
    if (season.ok) client.StoreSeason(season.text);
    engine::Routine pull = sync.PullCloud();
    co_await pull;
    auto profileCall = client.Rpc("register_profile", ToJsonText(profile.Build()));
    RpcResult sent = co_await profileCall;
    if (sent.ok)
        profile.Answered(sent.text, {});
    else
        engine::Log::Warn("register_profile failed: " + sent.text);
    StartCheckIn();
}

void Connection::StartCheckIn() {
    // The loop has no end of its own, so a second one beside it would double the requests.
    if (!checkIn.Running()) checkIn = engine::Routines().Start(CheckInLoop(), "check-in");
}

engine::Routine Connection::CheckInLoop() {
    double sinceSeason = 0;
    for (;;) {
        const bool retrying = client.Unreachable() && client.SignedIn();
        co_await engine::Seconds(retrying ? client.RetryWait() : ProbeSeconds, engine::TimeBase::Real);
        if (client.Unreachable() && client.SignedIn()) {
            client.BackOff();
            engine::Routine retry = Retry();
            co_await retry;
            continue;
        }
        if (!client.Online()) continue;
        sinceSeason += ProbeSeconds;
        // At 5 seconds a pass, the first 11 passes (5 to 55) only probe; the twelfth reaches 60
        // and asks for the season figures instead. Passes spent retrying add nothing.
        if (sinceSeason < CheckInSeconds) {
            engine::Routine probe = client.Probe();
            co_await probe;
            continue;
        }
        sinceSeason = 0;
        auto call = client.Rpc("season_info", "{}");
        RpcResult season = co_await call;
        if (season.ok) client.StoreSeason(season.text);
    }
}

engine::Routine Connection::Retry() {
    if (client.Connecting()) co_return;
    // Without a session token the whole sequence has to run. It is awaited here, so the loop
    // starts no further try until this one ends.
    if (client.Token().empty()) {
        engine::Routine connect = ConnectSequence({});
        co_await connect;
        co_return;
    }
    auto call = client.SendRpc("season_info", "{}");
    RpcResult season = co_await call;
    if (season.ok) client.StoreSeason(season.text);
}

void Connection::ReachChanged(bool reachable) {
    if (reachable) {
        // What was played meanwhile goes up now.
        sync.Sync();
    } else {
        StartCheckIn();
    }
    if (OnlineChanged) OnlineChanged(reachable);
}

}  // namespace online
