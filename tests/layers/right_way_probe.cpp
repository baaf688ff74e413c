// Compiled as a part of progression: the engine core lies below it.
#include "engine/log.h"
