#include "server/social/parsed_holdings.h"

#include "engine/json.h"

namespace server {
namespace {

ParsedHoldings::Counts Parse(const std::string& holdings) {
    ParsedHoldings::Counts counts;
    auto json = engine::ParseObject(holdings);
    if (!json) return counts;
    for (auto it = json->begin(); it != json->end(); ++it)
        if (auto count = engine::WholeNumber<std::int64_t>(it.value())) counts.emplace_back(it.key(), *count);
    return counts;
}

}  // namespace

ParsedHoldings::Pass::Pass(ParsedHoldings& owner) : owner_(owner) {
    std::lock_guard guard(owner_.lock_);
    before_.swap(owner_.rows_);
}

ParsedHoldings::Pass::~Pass() {
    // Another request's pass may have finished meanwhile; the later one is kept, the other costs only
    // its parsing again.
    std::lock_guard guard(owner_.lock_);
    owner_.rows_.swap(after_);
}

const ParsedHoldings::Counts& ParsedHoldings::Pass::Of(const std::string& userId, const std::string& holdings) {
    Entry& entry = after_[userId];
    if (auto it = before_.find(userId); it != before_.end() && it->second.text == holdings)
        entry = std::move(it->second);
    else
        entry = {holdings, Parse(holdings)};
    return entry.counts;
}

}  // namespace server
