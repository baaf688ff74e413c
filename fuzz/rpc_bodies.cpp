// The bodies of the REST calls and the payloads of every server function, as the server reads them,
// and an uploaded save judged against a stored one and changed by the Market's arithmetic.
#include <cstdint>
#include <string_view>

#include "records/market_records.h"
#include "records/server_records.h"
#include "records/social_records.h"
#include "server/social/save_holdings.h"
#include "server/social/save_rules.h"

namespace {

template <typename Record>
void Read(std::string_view text) {
    if (auto record = records::FromJsonText<Record>(text)) records::ToJsonText(*record);
}

void Judge(std::string_view text) {
    auto upload = engine::ParseObject(text);
    if (!upload) return;
    engine::Json stored{{"level", 3}, {"points", 500}, {"totalPoints", 900}, {"relics", {1, 2, 3}},
                        {"heroMask", 5}, {"heroExtra", {0, 1}}, {"speedLevel", 10}, {"speedExtra", 2}};
    server::CheckUpload(stored, *upload);
    server::SaveHoldings holdings(*upload);
    for (const std::string& id : records::AllAssetIds()) {
        records::AssetRef asset = records::ParseAssetId(id);
        std::int64_t held = holdings.Count(asset);
        holdings.Take(asset, held / 2 + 1);
        holdings.Give(asset, 10'000);
    }
    holdings.AddPoints(2'000'000'000);
    engine::DumpJson(*upload);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    Read<records::AuthBody>(text);
    Read<records::EmailAuthBody>(text);
    Read<records::GoogleBody>(text);
    Read<records::RefreshBody>(text);
    Read<records::ProfilePayload>(text);
    Read<records::SaveEnvelope>(text);
    Read<records::RunPayload>(text);
    Read<records::BoardRequest>(text);
    Read<records::CodeRequest>(text);
    Read<records::IdRequest>(text);
    Read<records::ListRequest>(text);
    Read<records::BuyRequest>(text);
    Judge(text);
    return 0;
}
