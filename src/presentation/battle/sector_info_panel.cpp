/*
 * Writes the title and body of the HUD's sector panel from the game's current state. The
 * constructor creates the two texts once; Refresh then picks one sector and rewrites both,
 * building its strings through OwnerWord and BodyText. No game state is cached between calls, so a
 * change of owner, troops or walls shows at the next Refresh.
 */
#include "presentation/battle/sector_info_panel.h"

#include <cmath>

#include "presentation/battle/hud_numbers.h"
#include "presentation/palette.h"
#include "presentation/ui_kit.h"

namespace presentation {

using battle::Owner;
using engine::ui::TextAnchor;

SectorInfoPanel::SectorInfoPanel(engine::ui::Node* panel, float rowTop, battle::GameController& game)
    : game(game) {
    title = UIKit::Text("InfoTitle", panel, "Your Headquarters", 46, Palette::Ink, TextAnchor::UpperLeft,
                        true, false);
    engine::ui::Node* strip = UIKit::TopStrip(title->GetNode(), TitleHeight, TitleTop);
    // Only the left inset changes; the vertical offset is written back as it was, so the strip
    // keeps its height and place.
    strip->SetOffsetMin({TextInset, strip->OffsetMin().y});
    body = UIKit::Text("InfoBody", panel, "", 32, Palette::InkSoft, TextAnchor::UpperLeft, false, false);
    UIKit::Stretch(body->GetNode(), TextInset, rowTop + GapAboveRow, TextInset, BodyTop);
}

void SectorInfoPanel::Refresh() {
    // A selection wins over an inspected sector, and both can be null.
    const battle::Sector* s = game.Selected ? game.Selected : game.Inspected;
    if (!s) {
        title->Value = "Select a sector";
        title->Color = Palette::Ink;
        body->Value = game.Spectating() ? "You are out. Watching the battle to the end."
                                        : "Tap one of your sectors to command it.";
        return;
    }
    title->Value = std::string(s->Title()) + "  \xC2\xB7  " + OwnerWord(*s);
    title->Color =
        s->Owner == Owner::Neutral ? Palette::Ink : Palette::Darken(Palette::OwnerColor(s->Owner), 0.85f);
    body->Value = BodyText(*s);
}

std::string SectorInfoPanel::OwnerWord(const battle::Sector& s) const {
    if (s.Owner == game.Me) return "Yours";
    if (s.Owner == Owner::Neutral) return "Unclaimed";
    return game.Multiplayer ? game.SideName(s.Owner) : battle::GameController::FactionName(s.Owner);
}

std::string SectorInfoPanel::BodyText(const battle::Sector& s) const {
    const bool mine = s.Owner == game.Me;
    // Rounded down like the badge on the map, so 12.9 troops read 12 in both places.
    std::string text = "Troops " + std::to_string(static_cast<int>(std::floor(s.Troops)));
    if (mine) text += " / " + ShortestDecimal(s.Cap(game.Rules));
    text += "    Defence x" + FixedDecimals(s.DefenseMultiplier(game.Rules), 2);
    // Finished walls win over a running build, so a sector raising level 1 to 2 shows only its
    // level 1 line. Level 2 reads +60% defence and +40 troop cap; these figures are literals and
    // do not follow game.Rules.
    if (s.FortLevel > 0) {
        const int level = s.FortLevel;
        text += "\nWalls Lv" + std::to_string(level) + ": +" + std::to_string(30 * level) + "% defence, +" +
                std::to_string(20 * level) + " troop cap";
    } else if (s.BuildTimer > 0) {
        text += "\nBuilding walls: +30% defence, +20 troop cap";
    }
    switch (s.Kind) {
        case battle::SectorKind::HQ:
            text += game.Multiplayer ? "\nCastle: the last side standing wins"
                                     : "\nCastle: capture every enemy castle to win";
            break;
        case battle::SectorKind::BossLair:
            text += "\nWarlord lair: defeat it for huge points";
            break;
        case battle::SectorKind::Core:
            text += "\nCore Sector: earns gold taxes from your sectors around it";
            break;
        case battle::SectorKind::Normal:
            // Production is shown for the player's own sectors only; the other kinds get their
            // line whoever owns them.
            if (mine)
                text += "\n+" + FixedDecimals(s.ProductionPerSecond(game.Rules), 1) + " troops per second";
            break;
    }
    return text;
}

}  // namespace presentation
