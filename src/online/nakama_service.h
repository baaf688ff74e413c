#pragma once
// The game server client: the session, server functions, sign-in, progress sync and the desktop
// bridges. Everything runs on the main thread: each server sequence is one routine on the engine's
// scheduler, its requests are polled by the frame loop, and every callback runs on the main thread.
//
// For the services built on it (Market, Ranks, Friends, matches):
//   - `Call<Record>(id, payloadJson, onOk, onFail)` (include "online/nakama_call.h") runs a server function
//   and reads its reply as a
//     record (a default record when the reply cannot be read); `CallRpc` hands over the payload text.
//   - `Rpc(id, payloadJson)` is the same for routines: `RpcResult r = co_await net.Rpc(...)`.
//   - Failures arrive as one short English message, ready for a toast (`ErrorText`).
//   - `Online()` says whether a session is held; an RPC while offline fails at once with `Status()`.
//   - `Token()` is the session token for the realtime socket; `Config().SocketUrl()` its address.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/key_value_store.h"
#include "engine/net/http_client.h"
#include "engine/routine.h"
#include "online/agreed_copies.h"
#include "online/progress_merge.h"
#include "online/server_config.h"
#include "progression/save_data.h"
#include "records/server_records.h"

namespace records {
struct BoardResult;
struct ArchiveResult;
struct FriendInfo;
struct FriendAdded;
struct MarketInfo;
struct Listing;
struct TradeResult;
struct InboxItem;
}  // namespace records

namespace online {

// The outcome of a server function: its payload text on success, else the failure message.
struct RpcResult {
    bool ok = false;
    std::string text;
    // The refusal the server named (records::Refusal...), empty for any other failure.
    std::string refusal = {};
};

class NakamaService {
  public:
    using TextFn = std::function<void(const std::string&)>;
    using DoneFn = std::function<void(bool)>;

    static constexpr const char* RefreshKey = "bm_refresh_token";
    static constexpr const char* DeviceIdKey = "bm_device_id";
    // The refresh token of a sign-out that could not reach the server: its session is ended there
    // the next time the server answers.
    static constexpr const char* LogoutKey = "bm_logout_pending";
    static constexpr const char* EmailPrefix = "em:";
    static constexpr size_t EmailMaxLength = 120;
    // The waits of one request: plain calls, and server functions.
    static constexpr double RequestTimeout = 10, RpcTimeout = 8;
    static constexpr double CheckInSeconds = 60, SignOutSyncWait = 8;
    // Between check-ins the game asks the server's cheapest address whether it is there, so a server that
    // went away is noticed within seconds even when the player asks for nothing.
    static constexpr double ProbeSeconds = 5;
    static constexpr const char* AlivePath = "/alive";
    // While the server does not answer, it is tried again after 2 s, then twice as long each time up to 30 s.
    static constexpr double FirstRetrySeconds = 2, LongestRetrySeconds = 30;

    static constexpr const char* UnreachableStatus = "The game server is not reachable right now";
    // What every screen says while a signed-in game cannot reach the server (the log keeps the cause).
    static constexpr const char* ReconnectingStatus = "Offline: reconnecting...";
    static constexpr const char* UnreachableMessage =
        "The game server is not reachable right now. Check your internet connection and try again";

    // `store` holds the refresh token and the device id; `config` where the server is.
    NakamaService(progression::SaveData& save, engine::KeyValueStore& store,
                  ServerConfig config = ServerConfig::Build());
    ~NakamaService();
    NakamaService(const NakamaService&) = delete;

    // ---- set by the user interface ----
    // Called with the player's name when the server finds it taken.
    TextFn NameTaken;
    // Called after newer cloud progress replaced the local save.
    std::function<void()> ProgressRestored;
    // Called when the server stops answering a signed-in game (false) and when it answers again (true).
    std::function<void(bool online)> OnlineChanged;
    // Called when this device's progress was kept (Device) or joined with the account's (Merged) and
    // both differed, so the player hears which copy the account now holds.
    std::function<void(ProgressChoice)> ProgressKept;
    // Asks the player which copy to keep when each holds progress the other lacks; the answer is
    // choose(keepDevice). Unset: the device's copy is kept.
    std::function<void(const progression::SaveData& device, const progression::SaveData& account,
                       std::function<void(bool keepDevice)> choose)>
        ChooseProgress;

    progression::SaveData& Save;
    // Last season figures from the server; none until the first `season_info` answer.
    std::optional<records::SeasonInfo> Season;

    // ---- state ----
    // A session token is held and the server answers.
    bool Online() const { return token.has_value() && !unreachable; }
    // A refresh token is stored: the player is signed in, online or not.
    bool SignedIn() const;
    // "Online as " + name while online ("Online" before a name is chosen), "Offline: reconnecting..."
    // while a signed-in game cannot reach the server, else why not.
    std::string Status() const;
    // The last attempt could not reach the server.
    bool Unreachable() const { return unreachable; }
    // A connect or sign-in sequence is running.
    bool Connecting() const { return connecting; }
    bool Syncing() const { return syncing; }
    bool Pulling() const { return pulling; }
    // Progress that could not reach the account before a sign-out waits on this device for the next
    // sign-in to that account.
    bool HoldsKeptProgress() const { return copies.Kept().has_value(); }
    // This device holds progress the account's server has not accepted yet.
    bool HasUnsyncedProgress() const;
    const std::string& Token() const;
    const ServerConfig& Config() const { return config; }

    // Once a frame: runs the Google sign-in results other threads queued.
    void Update();
    // The app came back to the foreground: fresh season figures while online.
    void OnForeground();

    // ---- transport ----
    // `done` gets the HTTP status (0: no answer) and the body on success, else ErrorText.
    using HttpDoneFn = std::function<void(long status, const std::string& text)>;
    void Get(const std::string& path, const std::string& authorization, HttpDoneFn done);
    void Post(const std::string& path, const std::string& json, const std::string& authorization,
              HttpDoneFn done);
    // For routines: the same requests, awaited.
    engine::net::HttpAwaiter Request(const std::string& method, const std::string& path, std::string body,
                                     const std::string& authorization, double timeout = RequestTimeout);

    // Runs a server function; onOk gets its payload ("{}" when it sent none), onFail the message.
    void CallRpc(const std::string& id, const std::string& payloadJson, TextFn onOk, TextFn onFail);
    // A server function for routines: `RpcResult r = co_await Rpc(id, payload)`.
    struct RpcAwaiter;
    RpcAwaiter Rpc(const std::string& id, const std::string& payloadJson);
    // The same without the check that the server answers: the retry sends it while the server is missed.
    RpcAwaiter SendRpc(const std::string& id, const std::string& payloadJson);
    // A server function whose reply is read as `Record`; a reply that cannot be read gives a default one.
    // Defined in "online/nakama_call.h" (it needs the JSON parser, which this header keeps out).
    template <typename Record>
    void Call(const std::string& id, const std::string& payloadJson, std::function<void(Record)> onOk,
              TextFn onFail);

    // The failure message of a finished request: the error record's message, else its error, else the
    // transport's own description.
    static std::string ErrorText(const engine::net::HttpReply& reply);
    // Adopts a session (none: drop the token); a refresh token in it is stored and flushed at once.
    void Keep(const std::optional<records::Session>& session);
    // Drops the session and the stored sign-in.
    void ForgetSignIn();

    // Resumes the stored sign-in by refresh token, then the after-connect sequence; done(online).
    void Connect(DoneFn done = {});

    // ---- sign-in and accounts ----
    // Google sign-in; onOk(needsName) when signed in, needsName when the account has no name yet.
    void SignIn(DoneFn onOk, TextFn onFail);
    // Trimmed, lower-cased address, or nullopt with the reason in `why`.
    static std::optional<std::string> CleanEmail(std::string_view email, std::string& why);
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
    // The platform's device id, else the stored generated one (made on first use).
    std::string DeviceId();
    // The text with its first character upper-cased.
    static std::string Capital(std::string_view text);

    // ---- profile, progress sync and cloud save ----
    records::ProfilePayload BuildProfile();
    // Sends the profile again (after a rename); done(nameFree).
    void UpdateProfile(DoneFn done);
    // Saves the progress to the cloud and submits the standing; calls during a pass fold into one more.
    void Sync();
    void SubmitRun() { Sync(); }
    void CloudSave() { Sync(); }
    // Reads the cloud save without applying it.
    void CloudLoad(std::function<void(progression::SaveData)> onOk, TextFn onFail);

    // ---- leaderboards, season archive and friends (nakama_social.cpp) ----
    // A board: board "points", "cores", "networth" or "levels"; view "top" or "friends"; season false
    // for all time. Without a session onFail gets Status() at once and nothing is sent.
    void GetLeaderboard(const std::string& board, const std::string& view,
                        std::function<void(records::BoardResult)> onOk, TextFn onFail, bool season = false);
    // The ended seasons, newest first; without a session as GetLeaderboard.
    void GetSeasonArchive(std::function<void(records::ArchiveResult)> onOk, TextFn onFail);
    // The player's invite code, invite rewards and friends.
    void GetFriends(std::function<void(records::FriendInfo)> onOk, TextFn onFail);
    // Befriends the owner of an invite code, sent as given (the Friends screen cleans it first).
    void AddFriend(const std::string& code, std::function<void(records::FriendAdded)> onOk, TextFn onFail);
    void RemoveFriend(const std::string& id, std::function<void()> onOk, TextFn onFail);

    // ---- Market and inbox (nakama_market.cpp; records in "records/market_records.h") ----
    // Each passes the server's failure text to onFail unchanged; offline they fail at once with Status().
    void GetMarketInfo(std::function<void(const records::MarketInfo&)> onOk, TextFn onFail);
    // Every listing on sale, the player's own marked `mine`; an empty list when the reply holds none.
    void BrowseListings(std::function<void(const std::vector<records::Listing>&)> onOk, TextFn onFail);
    // Puts qty items of asset on sale at price points each (the caller has taken them out of the save).
    void ListAsset(const std::string& asset, int price, int qty, std::function<void()> onOk, TextFn onFail);
    void BuyListing(const std::string& id, int qty, std::function<void(const records::TradeResult&)> onOk,
                    TextFn onFail);
    // Takes the player's own listing off sale; the result names what comes back.
    void CancelListing(const std::string& id, std::function<void(const records::TradeResult&)> onOk,
                       TextFn onFail);
    // Collects what the server holds for the player (sales, returned items, bonuses); each item comes once.
    void ClaimInbox(std::function<void(const std::vector<records::InboxItem>&)> onOk, TextFn onFail);

    // ---- desktop bridges ----
    // The system's IANA time zone ("Europe/Berlin").
    static std::string TimeZoneId();
    // The SIM's country: a desktop has none, so always empty.
    static std::string SimCountry();
    // The locale's country in upper case, or empty.
    static std::string RegionCode();
    // A desktop has no share sheet: the text goes on the clipboard and the answer is false, so the
    // caller tells the player it was copied.
    static bool ShareText(const std::string& text, const std::string& title);

  private:
    engine::Routine ConnectSequence(DoneFn done);
    engine::Routine AfterConnect();
    engine::Routine CheckInLoop();
    // One ask of the server's alive address; no answer is a lost server, as for any call.
    engine::Routine Probe();
    // One try to reach the server again: the session's check-in, or the stored sign-in.
    engine::Routine Retry();
    // The server did not answer a signed-in game; the raw cause goes to the log only.
    void LostServer(const std::string& cause);
    void FoundServer();
    void StartCheckIn();
    engine::Routine RpcRoutine(std::string id, std::string payload, TextFn onOk, TextFn onFail);
    engine::Routine GoogleSequence(std::string idToken, DoneFn onOk, TextFn onFail);
    engine::Routine EmailVerifySequence(std::string address, std::string code, DoneFn onOk, TextFn onFail);
    // Both sign-ins once a session is held: who signed in (`whoCall`), then FinishSignIn; or a failure.
    engine::Routine WithSession(records::Session session, std::string whoCall, std::string payload,
                                std::string method, std::string error, DoneFn onOk, TextFn onFail);
    engine::Routine FinishSignIn(std::optional<records::GoogleReply> who, std::string method, DoneFn onOk);
    engine::Routine SyncLoop();
    // Brings the cloud copy and this device's to one copy (Algorithm of ProgressMerge), asking the player
    // when that is theirs to choose; refusedBefore: the server refused the copy last settled on it.
    engine::Routine PullCloud(bool refusedBefore = false);
    engine::Routine Settle(std::optional<std::string> cloudText, bool atSignIn, bool refusedBefore);
    engine::Routine SignOutSequence(std::function<void()> done);
    engine::Routine EndSession(std::string refreshToken);

    void Start(engine::Routine routine, const char* name);
    // `sentIn` is the number of the session the call went out in.
    RpcResult FinishRpc(const engine::net::HttpReply& reply, std::uint64_t sentIn);
    void StoreSeason(const std::string& payload);
    void ProfileSent(const std::string& answer, const DoneFn& done);
    // The failure handler of a sync call named `what`.
    void OnSendFailed(const std::string& what, const RpcResult& failed);
    // The e-mail of the account signed in, lower case: whose progress the agreed copy is.
    std::string Account() const;
    // Another account's progress left on this device goes aside for that account's next sign-in.
    void SetAsideOtherAccount(const std::string& account);
    void BringBackKept(const std::string& account);

    engine::KeyValueStore& store;
    ServerConfig config;
    std::optional<std::string> token;
    // Counts the sessions kept. A refresh can hand back the very token it replaced (same session, same
    // second), so a refusal is matched to its session by number, not by the token's text.
    std::uint64_t sessionNumber = 0;
    std::string status = "Offline";
    bool connecting = false;
    bool unreachable = false;
    engine::RoutineHandle checkIn;
    double retryWait = FirstRetrySeconds;
    bool syncing = false, syncAgain = false, pulling = false;
    AgreedCopies copies;
    // The cloud text the last settled copy was built on: a refusal of that copy again means the server
    // will not take what the device claims, and the next settle falls back to what it always takes.
    std::string settledOn;
    std::vector<engine::RoutineHandle> routines;
};

// Awaits a server function: ends at once with the offline status when no session is held.
struct NakamaService::RpcAwaiter {
    NakamaService* service;
    std::optional<RpcResult> immediate;
    engine::net::HttpAwaiter http;
    std::uint64_t sentIn = 0;
    bool await_ready() { return immediate.has_value() || http.await_ready(); }
    void await_suspend(std::coroutine_handle<engine::Routine::promise_type> h) { http.await_suspend(h); }
    RpcResult await_resume() {
        return immediate ? *immediate : service->FinishRpc(http.await_resume(), sentIn);
    }
};

}  // namespace online
