// Compiled as a part of progression: the battle lies above it, so its headers must not be found.
#include "battle/game_controller.h"
