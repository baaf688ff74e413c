// Which rectangles a frame repaints: none when nothing changed, the old and the new place of what
// moved, and where two overlapping images swapped their order.
#include <gtest/gtest.h>

#include <vector>

#include "engine/ui/draw_list.h"
#include "engine/ui/draw_list_damage.h"
#include "ui_fixture.h"

namespace engine::ui::testing {
namespace {

class DamageTest : public UiTest {
  protected:
    // The damage of this frame against the last one.
    std::vector<SDL_Rect> Frame() {
        stage.Layout();
        BuildDrawList(stage, list);
        return tracker.Update(list, stage.ScreenWidth(), stage.ScreenHeight(), false);
    }
    // Whether the screen pixel (x, y), y down, is repainted.
    static bool Covers(const std::vector<SDL_Rect>& damage, int x, int y) {
        const SDL_Point p{x, y};
        for (const SDL_Rect& r : damage)
            if (SDL_PointInRect(&p, &r)) return true;
        return false;
    }
    static long Area(const std::vector<SDL_Rect>& damage) {
        long area = 0;
        for (const SDL_Rect& r : damage) area += static_cast<long>(r.w) * r.h;
        return area;
    }
    DrawList list;
    DamageTracker tracker;
};

TEST_F(DamageTest, AFirstFrameIsWholeAndAnUnchangedOneIsEmpty) {
    ImageBox(root, "A", 100, 100, 50, 50);
    const std::vector<SDL_Rect> first = Frame();
    EXPECT_EQ(Area(first), 1080L * 1920) << "nothing is known of the screen before";
    EXPECT_TRUE(Frame().empty());
    EXPECT_TRUE(Frame().empty());
}

TEST_F(DamageTest, AMovedImageRepaintsItsOldAndNewPlaceOnly) {
    Image* moving = ImageBox(root, "Moving", 100, 100, 50, 50);
    ImageBox(root, "Still", 800, 1500, 50, 50);
    Frame();
    moving->GetNode()->AnchoredPosition = {400, 100};
    const std::vector<SDL_Rect> damage = Frame();
    // Screen rows run down: canvas y 100..150 is screen y 1770..1820.
    EXPECT_TRUE(Covers(damage, 125, 1795)) << "where it was";
    EXPECT_TRUE(Covers(damage, 425, 1795)) << "where it is";
    EXPECT_FALSE(Covers(damage, 260, 1795)) << "between the two";
    EXPECT_FALSE(Covers(damage, 825, 395)) << "the image that kept still";
    EXPECT_LT(Area(damage), 4 * 96L * 96) << "a few tiles around each place";
}

TEST_F(DamageTest, ChangesOfColourAndOrderRepaintToo) {
    Image* under = ImageBox(root, "Under", 100, 100, 100, 100);
    ImageBox(root, "Over", 150, 150, 100, 100);
    Frame();
    under->Color = {1, 0, 0, 1};
    EXPECT_TRUE(Covers(Frame(), 120, 1790)) << "a new colour";
    EXPECT_TRUE(Frame().empty());
    under->GetNode()->SetAsLastSibling();
    const std::vector<SDL_Rect> damage = Frame();
    EXPECT_TRUE(Covers(damage, 175, 1745)) << "where the two overlap, the other one now shows";
    EXPECT_FALSE(Covers(damage, 700, 600));
}

}  // namespace
}  // namespace engine::ui::testing
