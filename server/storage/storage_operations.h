// Every operation of Storage, for the classes of both databases to declare: each includes this list
// inside its public part, so the long list is written once (and the file has no #pragma once).
    std::optional<Account> FindAccount(IdKind kind, const std::string& id) override;
    std::optional<Account> GetAccount(const std::string& userId) override;
    // The caller supplies the new account's own id in `fresh`; `created` is written whether the
    // account was found or made.
    Account FindOrCreateAccount(IdKind kind, const std::string& id, const Account& fresh,
                                bool& created) override;
    LinkOutcome LinkGoogle(const std::string& userId, const std::string& googleId,
                           const std::string& email) override;
    NameOutcome SaveProfile(const std::string& userId, const std::string& name,
                            const std::string& profileJson, std::int64_t now) override;
    bool DeleteAccount(const std::string& userId) override;

    void AddSession(const std::string& sessionId, const std::string& userId, const std::string& refreshId,
                    std::int64_t expiresAt) override;
    // The caller has to issue its token with the id answered, which within the grace is not
    // freshId but the one already current.
    std::optional<std::string> UseRefresh(const RefreshUse& use) override;
    // A live session may well hold a count of 0, so test the optional, not the figure.
    std::optional<LiveSession> SessionLive(const std::string& sessionId, const std::string& userId,
                                           std::int64_t now) override;
    void RemoveSession(const std::string& sessionId) override;

    // The interval is measured up to code.sent_at, so that field must carry the present time.
    bool IssueEmailCode(const EmailCode& code, std::int64_t minInterval) override;
    void DropEmailCode(const std::string& address) override;
    // The hash must be made the same way as EmailCode::code_hash, since the two are compared for
    // equality.
    CodeCheck UseEmailCode(const std::string& address, const std::string& codeHash, std::int64_t now,
                           int maxTries) override;

    bool CountAttempt(const std::vector<AttemptLimit>& limits, std::int64_t now) override;
    bool AttemptLeft(const AttemptLimit& limit, std::int64_t now) override;

    std::optional<std::string> LoadSave(const std::string& userId) override;
    SaveOutcome StoreSave(const std::string& userId, const std::string& data, std::int64_t totalPoints,
                          std::int64_t level, std::int64_t now, const SaveRule& rule) override;

    // Takes lifetime totals, not the gain of one run.
    void SubmitStanding(const std::string& userId, int season, const records::RunPayload& standing,
                        std::int64_t now) override;

    // Expired sessions and codes are refused by the operations themselves, so a late call only
    // leaves rows taking up room.
    void PruneExpired(std::int64_t now) override;
