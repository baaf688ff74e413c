// The bodies of the REST calls and the payloads of every server function, as the server reads them
// (an RPC body's string too, held to the parser's answer), and an uploaded save summarised, judged
// against a stored one and changed by the Market's arithmetic.
// Each record is read the way records::FromJsonText reads it: the one depth-checked parse, then the
// record's own reader. The parse is the same for every record, so it runs once per input.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "records/market_records.h"
#include "records/server_records.h"
#include "records/social_records.h"
#include "server/social/save_holdings.h"
#include "server/social/save_rules.h"
#include "server/social/save_summary.h"

namespace {

template <typename Record>
void Read(const engine::Json& object) {
    Record record;
    from_json(object, record);
    records::ToJsonText(record);
}

// The server's copy of a save, with something of every kind the rules compare.
const engine::Json& Stored() {
    static const engine::Json stored{{"level", 3},       {"points", 500},       {"totalPoints", 900},
                                     {"relics", {1, 2, 3}}, {"heroMask", 5},    {"heroExtra", {0, 1}},
                                     {"speedLevel", 10},   {"speedExtra", 2}};
    return stored;
}

// Equal values of the same types all through: the parser's == takes 1 and 1u, or 0 and -0.0, for the same.
bool Identical(const engine::Json& a, const engine::Json& b) {
    if (a.type() != b.type() || a.size() != b.size()) return false;
    if (a.is_object()) {
        auto other = b.items().begin();
        for (const auto& [key, value] : a.items()) {
            if (key != other.key() || !Identical(value, other.value())) return false;
            ++other;
        }
        return true;
    }
    if (a.is_array()) return std::equal(a.begin(), a.end(), b.begin(), Identical);
    return a == b;
}

void Judge(engine::Json upload) {
    engine::Json stored = Stored();
    server::FiguresInRange(upload);
    // An hour after the stored save: every bound has room to be reached.
    server::CheckUpload(stored, upload, 3600);
    server::SaveHoldings holdings(upload);
    for (const std::string& id : records::AllAssetIds()) {
        records::AssetRef asset = records::ParseAssetId(id);
        std::int64_t held = holdings.Count(asset);
        holdings.Take(asset, held / 2 + 1);
        holdings.Give(asset, 10'000);
    }
    holdings.AddPoints(2'000'000'000);
    engine::DumpJson(upload);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    // An RPC body is one JSON string, read without the parser; the reader must answer as the parser does.
    if (engine::JsonDepthWithin(text)) {
        engine::Json doc = engine::Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
        auto read = engine::ReadJsonString(text);
        if (read.has_value() != doc.is_string() || (read && *read != doc.get<std::string>())) std::abort();
        // Our object reader builds what the parser builds, and refuses what it refuses.
        auto object = engine::ParseObject(text);
        if (object.has_value() != doc.is_object() || (object && !Identical(*object, doc))) std::abort();
    }
    auto object = engine::ParseObject(text);
    if (!object) return 0;
    // save_progress takes its figures from the save it parsed.
    server::SummarizeSave(*object);
    Read<records::AuthBody>(*object);
    Read<records::EmailAuthBody>(*object);
    Read<records::GoogleBody>(*object);
    Read<records::RefreshBody>(*object);
    Read<records::ProfilePayload>(*object);
    Read<records::SaveEnvelope>(*object);
    Read<records::RunPayload>(*object);
    Read<records::BoardRequest>(*object);
    Read<records::CodeRequest>(*object);
    Read<records::IdRequest>(*object);
    Read<records::ListRequest>(*object);
    Read<records::BuyRequest>(*object);
    Judge(*object);
    return 0;
}
