#pragma once
// The JSON type, declared only: headers that merely pass JSON along include this, so the parser's
// whole header stays out of the many files that include them. Code that reads or writes JSON
// includes "engine/json.h".
#include <nlohmann/json_fwd.hpp>

namespace engine {

// Every record keeps its fields in declaration order on the wire.
using Json = nlohmann::ordered_json;

}  // namespace engine
