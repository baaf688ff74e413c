/*
 * Turns view calls into short text lines that a test can compare exactly, with numbers and colours
 * brought to one fixed form by the two formatters. Sounds, toasts and float texts are stored a
 * second time as plain values, so a test can check a field without parsing its line. Saw searches
 * the lines by prefix, and Clear starts the record afresh between steps of a test.
 */
#include "battle/recording_battle_view.h"

#include <cmath>
#include <cstdio>

namespace battle {

namespace {

// %g keeps six significant digits and drops trailing zeros, so 170 gives "170" and 0.1f gives
// "0.1" without its float noise.
std::string Number(float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

}  // namespace

std::string HexText(engine::Color color) {
    // Room for '#', six digits and the final zero. Channels must lie within 0 to 1: a channel of 2
    // would print as 1FE, and the text would be cut short.
    char buf[8];
    // Rounds to the nearest step, so 0.5 becomes 127.5, then 128, printed as 80.
    auto channel = [](float v) { return static_cast<int>(std::lround(v * 255)); };
    std::snprintf(buf, sizeof buf, "#%02X%02X%02X", channel(color.r), channel(color.g), channel(color.b));
    return buf;
}

// Assigning a new object resets the lists and counters together, so a field added with a default
// value needs no change here.
void RecordingBattleView::Clear() {
    *this = RecordingBattleView();
}

bool RecordingBattleView::Saw(const std::string& prefix) const {
    for (const auto& call : Calls) {
        // Searching backwards from position 0 can match only at the start of the line. An empty
        // prefix therefore matches any line, but still gives false when nothing was recorded.
        if (call.rfind(prefix, 0) == 0) return true;
    }
    return false;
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
    // Selected wins when both flags are set.
    Calls.push_back("Highlight " + std::to_string(sector.Id) +
                    (selected ? " selected"
                     : target ? " target"
                              : " off"));
}

void RecordingBattleView::Pop(const Sector& sector, float from, float duration) {
    Calls.push_back("Pop " + std::to_string(sector.Id) + " " + Number(from) + " " + Number(duration));
}

void RecordingBattleView::MakeMarchView(const March& m) {
    // Reads both end sectors, so From and To must be set. March 3 of Player with 12.5 troops from
    // sector 4 to 7 gives "MakeMarch 3 1 12.5 4->7".
    Calls.push_back("MakeMarch " + std::to_string(m.Id) + " " + std::to_string(Index(m.Owner)) + " " +
                    Number(m.Troops) + " " + std::to_string(m.From->Id) + "->" + std::to_string(m.To->Id));
}

void RecordingBattleView::MoveMarchView(const March&, engine::Vec2) {
    ++MarchMoves;
}

void RecordingBattleView::DestroyMarchView(const March& m) {
    Calls.push_back("DestroyMarch " + std::to_string(m.Id));
}

void RecordingBattleView::FloatText(engine::Vec2 pos, const std::string& text, engine::Color color,
                                    int size) {
    // The position is kept only here; the text line leaves it out.
    FloatTexts.push_back({pos, text, color, size});
    Calls.push_back("FloatText " + text + " " + std::to_string(size) + " " + HexText(color));
}

void RecordingBattleView::Burst(engine::Vec2, engine::Color color, int count, float spread) {
    Calls.push_back("Burst " + std::to_string(count) + " " + Number(spread) + " " + HexText(color));
}

void RecordingBattleView::Shockwave(engine::Vec2, engine::Color color, float size) {
    Calls.push_back("Shockwave " + Number(size) + " " + HexText(color));
}

void RecordingBattleView::ShowDragArrow(engine::Vec2 at, float length, float thickness, float angle) {
    Calls.push_back("DragArrow " + Number(at.x) + "," + Number(at.y) + " " + Number(length) + " " +
                    Number(thickness) + " " + Number(angle));
}

void RecordingBattleView::HideDragArrow() {
    Calls.push_back("HideDragArrow");
}

void RecordingBattleView::PlaySound(Sound kind, float volume) {
    Sounds.push_back({kind, volume});
    Calls.push_back(std::string("Sound ") + SoundName(kind) + " " + Number(volume));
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
