#pragma once
#include <string>

#include "battle/game_controller.h"
#include "engine/ui/node.h"
#include "engine/ui/text.h"

namespace presentation {

// The sector information at the top of the HUD's bottom panel, for the selected sector or else the
// last one inspected: a title (the sector and whose it is) and a body of up to three lines (troops
// and defence; its walls; what its kind does). The body reaches down to the action row and no
// further, so every line shows above the buttons.
class SectorInfoPanel {
  public:
    static constexpr float TextInset = 40;  // from the panel's left and right edges
    static constexpr float TitleTop = 26, TitleHeight = 60;
    static constexpr float BodyTop = 90;
    static constexpr float GapAboveRow = 4;

    // Builds "InfoTitle" and "InfoBody" in `panel`, whose action row's top edge lies `rowTop` above
    // the panel's bottom.
    SectorInfoPanel(engine::ui::Node* panel, float rowTop, battle::GameController& game);
    SectorInfoPanel(const SectorInfoPanel&) = delete;

    // The per-frame refresh.
    void Refresh();

    engine::ui::Text* Title() const { return title; }
    engine::ui::Text* Body() const { return body; }

  private:
    std::string OwnerWord(const battle::Sector& sector) const;
    std::string BodyText(const battle::Sector& sector) const;

    battle::GameController& game;
    engine::ui::Text* title = nullptr;
    engine::ui::Text* body = nullptr;
};

}  // namespace presentation
