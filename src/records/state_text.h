#pragma once
// The host's snapshot goes out five times a second and every other seat reads each one, so it has
// its own writer and reader that go straight between the record and its text, building no JSON tree.
// They speak exactly what ToJsonText/FromJsonText speak for a StateMsg: the same bytes out, and the
// same records (or the same refusal) for any text that comes in.
#include <optional>
#include <string>
#include <string_view>

#include "records/match_messages.h"

namespace records {

std::string StateText(const StateMsg& state);

// The snapshot in `text`, or nullopt for text that is not one JSON object nested at most
// engine::MaxJsonDepth deep. Keys of the wrong type keep their defaults.
std::optional<StateMsg> ReadStateText(std::string_view text);

}  // namespace records
