// Floating texts and toasts stay inside the screen's safe area, at each of its four edges: a text over a
// sector by the edge is shifted in, never shrunk.
#include "battle_ui_fixture.h"

namespace presentation_test {
namespace {

using engine::ui::Rect;

enum class Edge { Left, Right, Top, Bottom };

struct EdgeCase {
    const char* name;
    Edge edge;
};

constexpr EdgeCase Edges[] = {
    {"left", Edge::Left}, {"right", Edge::Right}, {"top", Edge::Top}, {"bottom", Edge::Bottom}};

// The whole 1080 x 1920 screen but for a cut-out as deep as a phone's notch along one edge (y up).
Rect SafeAreaCutAt(Edge edge) {
    constexpr float cut = 80;
    switch (edge) {
        case Edge::Left:
            return {cut, 0, 1080 - cut, 1920};
        case Edge::Right:
            return {0, 0, 1080 - cut, 1920};
        case Edge::Top:
            return {0, 0, 1080, 1920 - cut};
        case Edge::Bottom:
            return {0, cut, 1080, 1920 - cut};
    }
    return {};
}

// A point 30 pixels beyond the middle of that edge of the area, in screen pixels: a sector half under
// the cut-out.
Vec2 BeyondEdge(const Rect& area, Edge edge) {
    constexpr float beyond = 30;
    const Vec2 c = area.Center();
    switch (edge) {
        case Edge::Left:
            return {area.x - beyond, c.y};
        case Edge::Right:
            return {area.x + area.width + beyond, c.y};
        case Edge::Top:
            return {c.x, area.y + area.height + beyond};
        case Edge::Bottom:
            return {c.x, area.y - beyond};
    }
    return c;
}

// Where a centred text's letters lie on the screen, at the scale it has now.
Rect DrawnLetters(const engine::ui::Text* text) {
    const Node* node = text->GetNode();
    const engine::ui::TextLayout& layout = text->Layout();
    const Vec2 half = Vec2{layout.width, layout.height} * 0.5f;
    const Vec2 a = node->LocalToScreen(node->GetRect().Center() - half);
    const Vec2 b = node->LocalToScreen(node->GetRect().Center() + half);
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y)};
}

::testing::AssertionResult Inside(const Rect& inner, const Rect& outer) {
    constexpr float slack = 0.5f;  // a pixel's rounding
    if (inner.x >= outer.x - slack && inner.y >= outer.y - slack &&
        inner.x + inner.width <= outer.x + outer.width + slack &&
        inner.y + inner.height <= outer.y + outer.height + slack)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << inner.x << ", " << inner.y << ", " << inner.width << " x "
                                         << inner.height << ") is not inside (" << outer.x << ", " << outer.y
                                         << ", " << outer.width << " x " << outer.height << ")";
}

class SafeAreaTest : public BattleUiTest {
  protected:
    void CutSafeArea(Edge edge) {
        stage.SetSafeArea(SafeAreaCutAt(edge));
        Frames(2);  // Safe follows the safe area, the island is fitted again
    }
    // Follows a floating text through its rise and its grow-and-snap until it is gone.
    void ExpectInsideAllItsLife(engine::ui::Text* text, const std::string& what) {
        const Vec2 asked = text->GetNode()->SizeDelta;
        const int size = text->FontSize;
        const engine::ui::NodeRef node = text->GetNode()->Ref();  // the text frees itself at its end
        for (int frame = 0; frame < 70 && node && !node->IsDestroyed(); ++frame) {
            stage.Layout();
            EXPECT_TRUE(Inside(DrawnLetters(text), stage.SafeArea())) << what << ", frame " << frame;
            EXPECT_EQ(text->GetNode()->SizeDelta, asked) << what << ": the same size";
            EXPECT_EQ(text->ResolvedFontSize(), size) << what << ": the same size";
            Frame();
        }
    }
    // The newest floating text on the battle's effects layer.
    engine::ui::Text* NewestFloat() {
        Node* layer = view.FxLayer();
        for (int i = layer->ChildCount() - 1; i >= 0; --i)
            if (layer->Child(i)->Name == "Float" && !layer->Child(i)->IsDestroyed())
                return layer->Child(i)->GetComponent<engine::ui::Text>();
        return nullptr;
    }
};

TEST_F(SafeAreaTest, FloatingTextsAtAnEdgeAreShiftedInAndKeepTheirSize) {
    Play(Island(3, 2, {{0, 0, Owner::Player, 30, SectorKind::HQ}, {2, 1, Owner::Red, 30, SectorKind::HQ}}));
    for (const EdgeCase& c : Edges) {
        CutSafeArea(c.edge);
        const Rect safe = stage.SafeArea();
        // In the effects layer's own units (it is scaled with the island).
        Node* layer = view.FxLayer();
        const Vec2 at = layer->ScreenToLocal(BeyondEdge(safe, c.edge)) - layer->GetRect().Center();
        FX::FloatText(layer, at, "Building walls", Palette::Gold, 34);
        engine::ui::Text* text = NewestFloat();
        ASSERT_NE(text, nullptr);
        ExpectInsideAllItsLife(text, std::string(c.name) + " edge");
    }
}

TEST_F(SafeAreaTest, WallsOverASectorOnTheIslandsEdgeStayOnScreen) {
    // A wide island fills the map area from side to side: its end sectors lie by the screen's edges.
    std::vector<Cell> cells;
    for (int c = 0; c < 7; ++c) cells.push_back({c, 0, c == 5 ? Owner::Red : Owner::Player, 20});
    cells[1].kind = cells[5].kind = SectorKind::HQ;
    Play(Island(7, 1, cells));
    for (const battle::Sector* sector : {&game.Map.Sectors.front(), &game.Map.Sectors.back()}) {
        // What the controller shows when walls go up there.
        view.FloatText(sector->Pos, "Building walls", Palette::Gold, 34);
        engine::ui::Text* text = NewestFloat();
        ASSERT_NE(text, nullptr);
        ExpectInsideAllItsLife(text, "over sector " + std::to_string(sector->Id));
    }
}

TEST_F(SafeAreaTest, ToastsStayInsideTheSafeAreaAtEveryEdge) {
    for (const EdgeCase& c : Edges) {
        CutSafeArea(c.edge);
        toaster->Toast("Core Sector captured! Taxes flow to you", Palette::GoldDeep);
        for (int frame = 0; frame < 30; ++frame) {
            Frame();
            EXPECT_TRUE(Inside(toaster->Node()->ScreenBounds(), stage.SafeArea()))
                << c.name << " edge, frame " << frame;
        }
        EXPECT_EQ(toaster->Node()->SizeDelta, (Vec2{940, 100})) << c.name << " edge: the same size";
    }
}

}  // namespace
}  // namespace presentation_test
