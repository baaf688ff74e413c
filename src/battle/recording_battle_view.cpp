/*
 * Keeps what a battle sends to its view as text lines in call order, with outcomes and toasts also
 * stored whole, so a test can search by line prefix or by outcome kind. The lists and counters
 * grow until Clear.
 */
#include "battle/recording_battle_view.h"

#include <cmath>
#include <cstdio>

namespace battle {

namespace {

// %g drops trailing zeros and keeps six significant digits: 12.0 becomes 12, 2.5 stays 2.5.
std::string Number(float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

}  // namespace

std::string HexText(engine::Color color) {
    char buf[8];
    // 0.5 * 255 = 127.5 rounds to 128, so (1, 0.5, 0) gives #FF8000; the buffer fits channels from
    // 0 to 1.
    auto channel = [](float v) { return static_cast<int>(std::lround(v * 255)); };
    std::snprintf(buf, sizeof buf, "#%02X%02X%02X", channel(color.r), channel(color.g), channel(color.b));
    return buf;
}

void RecordingBattleView::Clear() {
    *this = RecordingBattleView();
}

bool RecordingBattleView::Saw(const std::string& prefix) const {
    for (const auto& call : Calls) {
        // Matches at position 0 only. "MakeMarch 1" also finds march 12, so end the prefix with a
        // space to pin an id.
        if (call.rfind(prefix, 0) == 0) return true;
    }
    return false;
}

int RecordingBattleView::Reported(Outcome::Kind kind) const {
    int n = 0;
    for (const Outcome& outcome : Outcomes) n += outcome.What == kind;
    return n;
}

// The result points into Outcomes, so use it before the next Report or Clear.
const Outcome* RecordingBattleView::LastReported(Outcome::Kind kind) const {
    for (auto it = Outcomes.rbegin(); it != Outcomes.rend(); ++it) {
        if (it->What == kind) return &*it;
    }
    return nullptr;
}

void RecordingBattleView::ClearMap() {
    Calls.push_back("ClearMap");
}

void RecordingBattleView::BuildViews(const GameMap& map) {
    Calls.push_back("BuildViews " + std::to_string(map.Sectors.size()));
}

void RecordingBattleView::RefreshSector(const Sector&) {
    ++Refreshes;
}

void RecordingBattleView::SetHighlight(const Sector& sector, bool selected, bool target) {
    // When both flags are set, selected wins.
    Calls.push_back("Highlight " + std::to_string(sector.Id) +
                    (selected ? " selected"
                     : target ? " target"
                              : " off"));
}

void RecordingBattleView::MakeMarchView(const March& m) {
    // March 3 of Player with 12.5 troops from sector 0 to 4 reads "MakeMarch 3 1 12.5 0->4"; From
    // and To must be set.
    Calls.push_back("MakeMarch " + std::to_string(m.Id) + " " + std::to_string(Index(m.Owner)) + " " +
                    Number(m.Troops) + " " + std::to_string(m.From->Id) + "->" + std::to_string(m.To->Id));
}

void RecordingBattleView::MoveMarchView(const March&, engine::Vec2) {
    ++MarchMoves;
}

void RecordingBattleView::DestroyMarchView(const March& m) {
    Calls.push_back("DestroyMarch " + std::to_string(m.Id));
}

void RecordingBattleView::Report(const Outcome& outcome) {
    Outcomes.push_back(outcome);
    std::string line = KindName(outcome.What);
    // The line holds the sector's id itself, while the stored outcome keeps only a pointer to the
    // sector.
    if (outcome.Where) line += " " + std::to_string(outcome.Where->Id);
    Calls.push_back(line);
}

void RecordingBattleView::ShowDragArrow(engine::Vec2 at, float length, float thickness, float angle) {
    Calls.push_back("DragArrow " + Number(at.x) + "," + Number(at.y) + " " + Number(length) + " " +
                    Number(thickness) + " " + Number(angle));
}

void RecordingBattleView::HideDragArrow() {
    Calls.push_back("HideDragArrow");
}

void RecordingBattleView::Toast(const std::string& message, engine::Color color) {
    Toasts.push_back({message, color});
    Calls.push_back("Toast " + message + " " + HexText(color));
}

void RecordingBattleView::ShowResult() {
    ++Results;
    Calls.push_back("Result");
}

}  // namespace battle
