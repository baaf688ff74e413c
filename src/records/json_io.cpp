#include "records/json_io.h"
