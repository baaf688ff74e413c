#pragma once
// Which cloud save may replace the stored one. Offline play keeps the game in charge of what battles
// earn, so a newer save may add points, levels and loot; but what the Market and the inbox moved on
// the stored copy must stay moved: a save that brings back listed items or spent points is behind.
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>

#include "engine/json.h"

namespace server {

// Why an upload is refused, or Accepted. TooFar: more play than the time since the stored save holds.
enum class UploadCheck { Accepted, Behind, OutOfRange, TooFar };

// Judges `upload` against `stored`, the server's copy with every Market change and inbox claim on it,
// uploaded `secondsSince` ago:
// - lifetime points and the level never go down;
// - they rise no further than the play of that time can take them (TooFar);
// - spendable points rise at most by what lifetime points rose;
// - shards, banners and relics rise only by what the victories, Warlords and Rally Calls of that rise
//   can drop, so the save from before a listing does not bring the items back;
// - heroes, Troop Speed-up levels and builder slots rise only as the Shop sells them (points or
//   shards were spent, and no further than the Shop's own levels go); extras the Market alone hands
//   out never rise.
UploadCheck CheckUpload(engine::Json& stored, engine::Json& upload, std::int64_t secondsSince);

// The points, lifetime points and level of a save lie from 0 to the largest 32-bit number.
bool FiguresInRange(const engine::Json& save);
// The same for the given fields of any object; an absent field passes.
bool FiguresInRange(const engine::Json& object, std::initializer_list<const char*> keys);
// The holdings a run reports, cut to the asset ids that exist (a game with a longer catalogue may
// report more); nullopt when one of those has no count in the same range.
std::optional<engine::Json> KnownHoldings(const engine::Json& holdings);

}  // namespace server
