// Every operation of SocialTx, for the classes of both databases to declare: each includes this list
// inside its public part, so the long list is written once (and the file has no #pragma once).
    std::optional<std::string> Meta(const std::string& key) override;
    // Read hands its work the same SocialTx as Write, so the compiler does not stop this or
    // another change inside a read; keeping to lookups there is up to the caller.
    void SetMeta(const std::string& key, const std::string& value) override;
    std::optional<CommanderRow> Commander(const std::string& userId) override;
    std::vector<StandingRow> Standings(int season) override;
    bool ReachedLevel(const std::string& userId, int level) override;
    int LowestStandingSeason() override;
    std::optional<engine::Json> Save(const std::string& userId) override;
    void PutSave(const std::string& userId, const engine::Json& save) override;
    void AddInbox(const std::string& userId, int points, const std::string& asset, int qty,
                  const std::string& note, std::int64_t now) override;
    // The claimed marks belong to the caller's transaction: when a Write's work returns an error
    // after this call, they are rolled back and the records can be claimed again.
    std::vector<InboxRow> ClaimInbox(const std::string& userId, std::int64_t maxItems) override;
    std::vector<ArchivedRow> SeasonTop(int season, int count) override;
    int SeasonPlayers(int season) override;
    void AddArchivedSeason(const ArchivedSeason& s) override;
    std::vector<ArchivedSeason> ArchivedSeasons() override;
    std::optional<std::string> InviteCode(const std::string& userId) override;
    // False does not undo the transaction by itself; work that cannot go on without the code has
    // to return an error.
    bool SetInviteCode(const std::string& userId, const std::string& code) override;
    std::optional<std::string> InviteCodeOwner(const std::string& code) override;
    std::vector<CommanderRow> Friends(const std::string& userId) override;
    bool AreFriends(const std::string& a, const std::string& b) override;
    void AddFriendship(const std::string& a, const std::string& b, std::int64_t now) override;
    bool RemoveFriendship(const std::string& a, const std::string& b) override;
    std::optional<InviteRow> InviteOf(const std::string& inviteeId) override;
    // With two paid invites and one pending, this gives 2, or 3 when `withPending` is true.
    int InviteRewards(const std::string& inviterId, bool withPending) override;
    void PutInvite(const InviteRow& invite, std::int64_t now) override;
    std::optional<ListingRow> Listing(const std::string& id) override;
    // The default for `asset` stands only in SocialTx, so a call through a concrete class has to
    // pass it.
    std::vector<ListingRow> Listings(const std::string& asset) override;
    int ListingCount(const std::string& sellerId) override;
    int ListedQuantity(const std::string& sellerId, const std::string& asset) override;
    void AddListing(const ListingRow& l) override;
    // `qty` is what remains, not the change: selling 3 of 10 passes 7.
    void SetListingQuantity(const std::string& id, int qty) override;
    void AddSale(const std::string& asset, int price, int qty, std::int64_t at) override;
    std::map<std::string, SalesTotal> Sales(std::int64_t from, std::int64_t to) override;
    void AddTraderTax(int period, const std::string& userId, std::int64_t tax, std::int64_t at) override;
    std::vector<TraderRow> Traders(int period) override;
