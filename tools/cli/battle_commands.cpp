// brakmoor-cli commands over battles: the rules of a level, its island, and whole battles played
// by the bots alone.
#include <algorithm>
#include <iostream>
#include <map>

#include "battle/game_controller.h"
#include "battle/game_map.h"
#include "battle/rules.h"
#include "cli.h"
#include "engine/command_line.h"
#include "engine/json.h"
#include "progression/save_data.h"
#include "records/json_io.h"
#include "records/map_layout.h"
#include "save_file.h"

namespace {

using namespace battle;
using engine::Json;
using engine::ShortFloat;

// Looked up by owner number in PerSide and RunSimulate, so the order must follow the values of
// Owner. The names also become the keys of the printed JSON.
constexpr const char* OwnerNames[] = {"Neutral", "Player", "Red", "Orange", "Purple", "Boss"};

// Fields are listed by hand, so a new field of Rules is printed only once it is added here.
// Fractions go through ShortFloat; whole numbers are written as they are.
Json RulesJson(const Rules& r) {
    Json j = Json::object();
    j["Level"] = r.Level;
    j["PlayerProductionMult"] = ShortFloat(r.PlayerProductionMult);
    j["EnemyProductionMult"] = ShortFloat(r.EnemyProductionMult);
    j["PlayerAttackMult"] = ShortFloat(r.PlayerAttackMult);
    j["PlayerDefenseBonus"] = ShortFloat(r.PlayerDefenseBonus);
    j["PlayerMarchSpeed"] = ShortFloat(r.PlayerMarchSpeed);
    j["EnemyMarchSpeed"] = ShortFloat(r.EnemyMarchSpeed);
    j["GoldMult"] = ShortFloat(r.GoldMult);
    j["BuilderSlots"] = r.BuilderSlots;
    j["AiThinkInterval"] = ShortFloat(r.AiThinkInterval);
    j["BotSlowdown"] = ShortFloat(r.BotSlowdown);
    j["Difficulty"] = ShortFloat(r.Difficulty);
    j["EnemyAttackMult"] = ShortFloat(r.EnemyAttackMult);
    j["EnemyStrength"] = ShortFloat(r.EnemyStrength);
    j["Assist"] = ShortFloat(r.Assist);
    j["WallCostMult"] = ShortFloat(r.WallCostMult);
    j["WallBuildMult"] = ShortFloat(r.WallBuildMult);
    j["PointsMult"] = ShortFloat(r.PointsMult);
    j["AdRewardMult"] = ShortFloat(r.AdRewardMult);
    j["StartGold"] = r.StartGold;
    j["StartTroops"] = r.StartTroops;
    j["PlayerCapBonus"] = r.PlayerCapBonus;
    j["HumanMask"] = r.HumanMask;
    return j;
}

// The level comes from --level even when a save is given; the save is passed along to Rules::For
// beside it. Without --save that is a default-made SaveData.
int RunRules(const std::vector<std::string>& args) {
    long long level = 1;
    std::string file;
    engine::CommandLine options("rules", "Prints the battle rules of a campaign level as one JSON object.");
    options.Integer("--level", "N", "campaign level (default 1)", level, 1, 100000);
    options.Text("--save", "F",
                 "read the save from F, a save record or a settings store (default: a new save)", file);
    if (auto status = options.Parse(args)) return *status;
    progression::SaveData save;
    if (!file.empty()) {
        cli::SaveFileRead read = cli::ReadSaveFile("brakmoor-cli rules", file);
        // ReadSaveFile has already printed the reason, so its status is passed on: 1 for an
        // unreadable file, 2 for one that holds no save.
        if (!read.save) return read.status;
        save = *read.save;
    }
    std::cout << RulesJson(Rules::For(static_cast<int>(level), save)).dump() << "\n";
    return 0;
}

// One hex as five characters: owner, kind, land and the troops, for example "PHg30".
std::string CellText(const Sector* s) {
    // Sea is as wide as a sector's cell, five characters, so the columns stay aligned.
    if (!s) return " ~~~ ";
    static const char Owners[] = ".PROVB";
    static const char Kinds[] = "-HCL";
    static const char Lands[] = "gmfhs";
    char buf[16];
    // The letter tables are indexed by enum value and must keep the order of Owner, the sector
    // kinds and the terrains. Troops lose their fraction and are held to 0 to 99, since a third
    // digit would widen the cell: 250.7 prints as 99, and 7.9 as 7 and a space.
    std::snprintf(buf, sizeof buf, "%c%c%c%-2d", Owners[Index(s->Owner)], Kinds[static_cast<int>(s->Kind)],
                  Lands[static_cast<int>(s->Terrain)], std::clamp(static_cast<int>(s->Troops), 0, 99));
    return buf;
}

// Prints a size line, then one text line per map row starting with row 0, then the key to the
// letters. The key is written out by hand, so a change to the letters in CellText has to be made
// there too.
void DrawIsland(const GameMap& map, int level, int variant) {
    std::cout << "Level " << level << ", variant " << variant << ": " << map.Cols << " x " << map.Rows << ", "
              << map.Sectors.size() << " sectors\n\n";
    for (int r = 0; r < map.Rows; ++r) {
        // A cell takes six characters, five of text and a space, so three spaces shift an odd row
        // by half a hex.
        std::string line = (r & 1) ? "   " : "";
        for (int c = 0; c < map.Cols; ++c) line += CellText(map.At(c, r)) + " ";
        while (!line.empty() && line.back() == ' ') line.pop_back();
        std::cout << line << "\n";
    }
    std::cout << "\nOwner: . neutral, P player, R Red, O Orange, V Purple, B Warlord\n"
                 "Kind:  - sector, H castle, C Core Sector, L Boss Lair\n"
                 "Land:  g grass, m meadow, f forest, h hills, s dunes\n"
                 "Then the troops; ~~~ is sea. Odd rows are shifted half a hex to the right.\n";
}

// Both outputs come from the same generated map, so the JSON describes the island that the drawing
// shows. Only the drawing starts with a line of level and variant.
int RunIsland(const std::vector<std::string>& args) {
    long long level = 1, variant = 0;
    bool json = false;
    engine::CommandLine options("island", "Draws the island of a level as text, or prints its layout JSON.");
    options.Integer("--level", "N", "campaign level (default 1)", level, 1, 100000);
    options.Integer("--variant", "V", "island variant: 0 is the campaign's, online matches use 1 to 99999",
                    variant, 0, 99999);
    options.Flag("--json", "print the island's layout JSON instead of drawing it", json);
    if (auto status = options.Parse(args)) return *status;
    GameMap map = GameMap::Generate(static_cast<int>(level), 80, static_cast<int>(variant));
    if (json) {
        std::cout << records::ToJsonText(map.ToLayout()) << "\n";
    } else {
        DrawIsland(map, static_cast<int>(level), static_cast<int>(variant));
    }
    return 0;
}

// What one battle came to. The winner means something only when finished is true, as it stays
// Neutral in a battle cut off by the time limit. Sectors owned are counted at the end, captures
// over the whole battle.
struct GameOutcome {
    Owner winner = Owner::Neutral;
    bool finished = false;
    float seconds = 0;
    PerOwner<int> owned{};
    PerOwner<int> captures{};
};

// The side holding the most sectors among those given (the first keeps a tie).
Owner Strongest(const GameController& game, const std::vector<Owner>& sides) {
    // The list must not be empty. Only a strictly higher count replaces the best so far: with 4, 7
    // and 7 sectors the second side wins.
    Owner best = sides.front();
    for (Owner side : sides) {
        if (game.CountOwned(side) > game.CountOwned(best)) best = side;
    }
    return best;
}

// Plays one battle to its result or the time limit, on a new save where only the level is set,
// with a NullBattleView in place of a screen. The player's side is handed to the bots after
// BeginPlay and before the first Update, so no step runs without them.
GameOutcome PlayOneGame(int level, float maxSeconds) {
    progression::SaveData save;
    save.level = level;
    NullBattleView view;
    GameController game(save, view, engine::GameRandom(), BattleClock{});
    game.Init();
    game.BeginPlay();
    game.HandOverToBots(Owner::Player);

    GameOutcome out;
    // Sized once before the first step: the loop relies on the number of sectors staying the same
    // during a battle.
    std::vector<Owner> owners(game.Map.Sectors.size());
    const float step = 1.0f / 60;
    while (game.State == GameState::Playing && game.Elapsed < maxSeconds) {
        // Captures are found by comparing owners before and after each step. A sector that changes
        // hands twice within one Update counts once, for its last owner, and one that ends where
        // it began does not count.
        for (size_t i = 0; i < owners.size(); ++i) owners[i] = game.Map.Sectors[i].Owner;
        game.Update(step);
        for (size_t i = 0; i < owners.size(); ++i) {
            Owner now = game.Map.Sectors[i].Owner;
            if (now != owners[i]) out.captures[Index(now)] += 1;
        }
    }
    out.seconds = game.Elapsed;
    // Leaving the loop is not enough to count as finished: at the time limit the state is still
    // Playing.
    out.finished = game.State == GameState::Result;
    for (int o = 0; o < OwnerCount; ++o) out.owned[o] = game.CountOwned(static_cast<Owner>(o));
    if (out.finished) {
        // A lost battle does not tell which enemy won, so the win goes to the enemy faction
        // holding the most sectors, the earlier in the list on a tie.
        out.winner = game.LastResultVictory ? Owner::Player : Strongest(game, game.Map.EnemyFactions);
    }
    return out;
}

// Lists every owner, Neutral and zero counts included, so each line of output has the same keys.
Json PerSide(const PerOwner<int>& values) {
    Json j = Json::object();
    for (int o = 0; o < OwnerCount; ++o) j[OwnerNames[o]] = values[o];
    return j;
}

// Each battle's line is printed as soon as it ends, and the totals for the summary are gathered
// along the way. Undecided battles are an ordinary result, so the status is still 0.
int RunSimulate(const std::vector<std::string>& args) {
    long long level = 1, games = 1, maxSeconds = 600;
    engine::CommandLine options(
        "simulate",
        "Plays whole battles with every side, the player's too, run by the bots, at a "
        "fixed step of 1/60 s; one JSON line per game, then a summary line.");
    options.Integer("--level", "N", "campaign level (default 1)", level, 1, 100000);
    options.Integer("--games", "K", "number of battles (default 1)", games, 1, 100000);
    options.Integer("--max-seconds", "S", "battle seconds before a game counts as undecided (default 600)",
                    maxSeconds, 1, 1000000);
    if (auto status = options.Parse(args)) return *status;

    PerOwner<int> wins{};
    int undecided = 0;
    double totalSeconds = 0;
    for (long long k = 1; k <= games; ++k) {
        GameOutcome out = PlayOneGame(static_cast<int>(level), static_cast<float>(maxSeconds));
        Json line = Json::object();
        line["game"] = k;
        // An undecided battle gets a null winner, which keeps it apart from the name Neutral.
        line["winner"] = out.finished ? Json(OwnerNames[Index(out.winner)]) : Json(nullptr);
        line["seconds"] = ShortFloat(out.seconds);
        line["owned"] = PerSide(out.owned);
        line["captures"] = PerSide(out.captures);
        std::cout << line.dump() << "\n";
        if (out.finished) {
            wins[Index(out.winner)] += 1;
        } else {
            ++undecided;
        }
        totalSeconds += out.seconds;
    }
    Json summary = Json::object();
    summary["games"] = games;
    summary["level"] = level;
    summary["wins"] = PerSide(wins);
    summary["undecided"] = undecided;
    // Undecided battles count in the mean with the time they ran: one won at 100 s and one stopped
    // at 600 s give 350. The option's lower limit of 1 for --games keeps the divisor from being
    // zero.
    summary["mean_seconds"] = ShortFloat(static_cast<float>(totalSeconds / games));
    std::cout << summary.dump() << "\n";
    return 0;
}

// These objects add the commands to the list while they are constructed, before main looks a name
// up.
cli::Registration rules{{"rules", "print the battle rules of a level as JSON", RunRules}};
cli::Registration island{{"island", "draw the island of a level, or print its layout JSON", RunIsland}};
cli::Registration simulate{{"simulate", "play whole battles with bots on every side", RunSimulate}};

}  // namespace
