// brakmoor-cli commands over the player's saved progress: the record as the game loads it, its
// bonuses, the Market holdings summary, and item rolls.
#include <iostream>

#include "cli.h"
#include "engine/command_line.h"
#include "engine/json.h"
#include "engine/key_value_store.h"
#include "engine/rounding.h"
#include "engine/settings_file.h"
#include "progression/items.h"
#include "progression/market_assets.h"
#include "progression/save_data.h"
#include "save_file.h"

namespace {

using progression::SaveData;

// The save in the given file (a save record or a settings store), or in the game's own store.
cli::SaveFileRead ReadSave(const std::string& program, const std::string& file) {
    // Only a named file can fail here. The game's own store gives whatever SaveData::Load returns,
    // with status 0.
    if (!file.empty()) return cli::ReadSaveFile(program, file);
    engine::KeyValueStore store(engine::SettingsStoreFile());
    return {SaveData::Load(store), 0};
}

// Parses `args` for a command whose only option is --file; runs `print` on the save it names.
int WithSave(const std::string& program, const std::string& summary, const std::vector<std::string>& args,
             void (*print)(const SaveData&)) {
    // Left empty when --file is not given, which ReadSave takes to mean the game's own store.
    std::string file;
    engine::CommandLine options(program, summary);
    options.Text("--file", "F",
                 "read the save from F (a save record or a settings store) instead of the game's store",
                 file);
    if (auto status = options.Parse(args)) return *status;
    cli::SaveFileRead read = ReadSave(program, file);
    // The reason is already on stderr, so only the status is handed back and nothing reaches
    // stdout.
    if (!read.save) return read.status;
    print(*read.save);
    return 0;
}

// Prints the record written out again from the loaded SaveData, not the file's own text, so it can
// differ from what is stored.
void PrintRecord(const SaveData& save) {
    std::cout << save.ToJsonText() << "\n";
}

// Goes through the effects by number, so their values must run from 0 to EffectCount - 1 without
// gaps. Effects with no bonus are printed too.
void PrintBonus(const SaveData& save) {
    engine::Json bonus = engine::Json::object();
    for (int e = 0; e < progression::EffectCount; ++e) {
        auto effect = static_cast<progression::Effect>(e);
        bonus[std::string(progression::EffectName(effect))] = engine::ShortFloat(save.Bonus(effect));
    }
    std::cout << bonus.dump() << "\n";
}

void PrintHoldings(const SaveData& save) {
    std::cout << progression::MarketAssets::HoldingsJson(save) << "\n";
}

// The first word picks what to print and the rest goes to WithSave as options: for "save show
// --file F" only "--file F" is parsed there. Help is handled here only when it is the first word;
// after show or bonus it reaches that command's own options.
int RunSave(const std::vector<std::string>& args) {
    std::string what = args.empty() ? "" : args[0];
    // With no arguments there is no first word to skip, and stepping past the end of an empty list
    // is undefined.
    std::vector<std::string> rest(args.begin() + (args.empty() ? 0 : 1), args.end());
    if (what == "show") {
        return WithSave("brakmoor-cli save show",
                        "Print the save record as the game loads it (sanitised JSON).", rest, PrintRecord);
    }
    if (what == "bonus") {
        return WithSave("brakmoor-cli save bonus",
                        "Print the summed bonus of every effect as one JSON object.", rest, PrintBonus);
    }
    if (what == "--help" || what == "-h") {
        std::cout << "Usage: brakmoor-cli save show|bonus [--file F]\n";
        return 0;
    }
    std::cerr << "brakmoor-cli save: expected 'show' or 'bonus' (see --help)\n";
    return 2;
}

int RunHoldings(const std::vector<std::string>& args) {
    return WithSave("brakmoor-cli holdings", "Print the Market holdings summary the progress sync sends.",
                    args, PrintHoldings);
}

// Prints each item's name as it is rolled, then two lines to compare: the shares that came out and
// the odds asked for.
int RunRoll(const std::vector<std::string>& args) {
    std::string oddsName;
    long long count = 10;
    engine::CommandLine options("brakmoor-cli roll", "Roll loot items and show the share of each rarity.");
    options.Text("--odds", "victory|warlord", "the drop odds to roll with", oddsName);
    options.Integer("--count", "N", "how many items to roll (default 10)", count, 1, 10'000'000);
    if (auto status = options.Parse(args)) return *status;
    // There are no default odds: leaving out --odds keeps the name empty and ends here too, with
    // status 2.
    if (oddsName != "victory" && oddsName != "warlord") {
        std::cerr << "brakmoor-cli roll: --odds must be victory or warlord (see --help)\n";
        return 2;
    }
    const progression::Odds& odds =
        oddsName == "victory" ? progression::Items::VictoryOdds : progression::Items::WarlordOdds;
    // Counted by rarity number, the same index that shares uses below, so both lines list the
    // rarities in one order.
    std::array<long long, progression::RarityCount> rolled{};
    for (long long i = 0; i < count; ++i) {
        const auto& item = progression::Items::Roll(odds);
        rolled[static_cast<int>(item.Rarity)] += 1;
        std::cout << item.Name << "\n";
    }
    progression::Odds shares{};
    for (int r = 0; r < progression::RarityCount; ++r) {
        // Each share is a whole percentage rounded by itself, so the sum can miss 100: three items
        // of three rarities give 33 each, 99 in all. At least one item is rolled, so the division
        // is never by zero.
        shares[r] = engine::RoundToInt(100.0 * static_cast<double>(rolled[r]) / static_cast<double>(count));
    }
    std::cout << "Rolled: " << progression::Items::OddsText(shares) << "\n"
              << "Odds:   " << progression::Items::OddsText(odds) << "\n";
    return 0;
}

// Constructing these puts the commands in the shared list before main runs; the summaries are what
// the general help shows.
const cli::Registration saveCommand({"save", "show the save record as the game loads it, or its bonuses",
                                     RunSave});
const cli::Registration holdingsCommand({"holdings", "print the Market holdings summary of the save",
                                         RunHoldings});
const cli::Registration rollCommand({"roll", "roll loot items with the victory or Warlord odds", RunRoll});

}  // namespace
