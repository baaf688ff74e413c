/*
 * Turns a MapLayout into JSON and back through one field table, so both directions use the same
 * keys.
 */
#include "records/map_layout.h"

#include "records/record_fields.h"

namespace records {

RECORD_JSON(MapLayout, RECORD_FIELD(cols), RECORD_FIELD(rows), RECORD_KEY("c", col), RECORD_KEY("r", row),
            RECORD_KEY("te", terrain), RECORD_KEY("kd", kind), RECORD_KEY("ow", owner), RECORD_FIELD(enemies),
            RECORD_KEY("tr", troops))

}  // namespace records
