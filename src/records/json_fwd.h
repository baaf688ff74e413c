#pragma once
// The records' JSON type, declared only: a record header needs no more for its to_json/from_json,
// so the parser stays out of everything that includes the records. The text helpers are in
// "records/json_io.h".
#include "engine/json_fwd.h"

namespace records {

using engine::Json;

}  // namespace records
