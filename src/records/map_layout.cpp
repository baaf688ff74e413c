#include "records/map_layout.h"

#include "records/record_fields.h"

namespace records {

RECORD_JSON(MapLayout, RECORD_FIELD(cols), RECORD_FIELD(rows), RECORD_FIELD(c), RECORD_FIELD(r),
            RECORD_FIELD(te), RECORD_FIELD(kd), RECORD_FIELD(ow), RECORD_FIELD(enemies), RECORD_FIELD(tr))

}  // namespace records
