// The pictures of the game: terrain decorations, icons and scenery. Unlike the interface shapes they
// carry their own colours, except the flag, cloud and wave, which take the tint of their image.
#include <cmath>
#include <initializer_list>
#include <numbers>
#include <vector>

#include "engine/random.h"
#include "presentation/sprite_recipes.h"

namespace presentation::drawings {
namespace {

constexpr Color kWhite{1, 1, 1, 1};

Color Hex(std::string_view text) {
    return Palette::Hex(text);
}

// The span points into the caller's braced list, which lives only until the call ends, so the
// points must be used within it.
void Poly(PixelCanvas& canvas, std::initializer_list<engine::Vec2> pts, Color c) {
    canvas.Polygon(std::span<const engine::Vec2>(pts.begin(), pts.size()), c);
}

// A band over the whole canvas: inside(y, s) with s = offset(x), a wave along x. Every sample row asks
// the same columns in the same order, so each column's offset is computed once and looked up after.
template <class Offset, class Inside>
class Band {
  public:
    Band(Offset offset, Inside inside) : offset_(offset), inside_(inside) {}
    // Tests a single point without the stored offsets.
    bool operator()(float x, float y) const { return inside_(y, offset_(x)); }
    // Returns a tester for one row that counts its own columns from 0. It keeps a pointer to this
    // Band, which must outlive it.
    auto AtRow(float y) const {
        return [this, y, column = size_t{0}](float x) mutable { return inside_(y, OffsetAt(column++, x)); };
    }

  private:
    // The first row finds the lists empty and appends column by column; later rows read the stored
    // values. With 300 sample columns and 200 rows, offset_ runs 300 times instead of 60000.
    float OffsetAt(size_t column, float x) const {
        // An exact comparison is enough, as the same column yields the same x in every row. A
        // differing x is computed afresh, so the result stays right and only the saving is lost.
        if (column < xs_.size() && xs_[column] == x) return offsets_[column];
        const float s = offset_(x);
        // Appends only at the end, which keeps entry i belonging to column i.
        if (column == xs_.size()) xs_.push_back(x), offsets_.push_back(s);
        return s;
    }

    Offset offset_;
    Inside inside_;
    // Mutable because the lists are filled during const calls.
    mutable std::vector<float> xs_, offsets_;
};

template <class Offset, class Inside>
void FillBand(PixelCanvas& canvas, Offset offset, Inside inside, Color c) {
    canvas.Fill(Band<Offset, Inside>(offset, inside), c, 0, 0, static_cast<float>(canvas.W),
                static_cast<float>(canvas.H));
}

// y is the foot of the foliage and grows upwards: the trunk hangs 18 * s below it and the tip is
// 48 * s above. A tree therefore needs y of at least 18 * s to keep its trunk on the canvas.
void Tree(PixelCanvas& canvas, float x, float y, float s) {
    canvas.Rect(x - 4 * s, y - 18 * s, 8 * s, 18 * s, Hex("#8D5A2B"));
    Poly(canvas, {{x - 22 * s, y}, {x + 22 * s, y}, {x, y + 34 * s}}, Hex("#2E9E48"));
    Poly(canvas, {{x - 17 * s, y + 18 * s}, {x + 17 * s, y + 18 * s}, {x, y + 48 * s}}, Hex("#3DBB5A"));
    // A faint white sliver that lightens the left slope.
    Poly(canvas, {{x - 6 * s, y + 30 * s}, {x, y + 48 * s}, {x - 12 * s, y + 22 * s}}, {1, 1, 1, 0.18f});
}

// w is half the width of the base. The darker right half is painted over the full triangle to
// suggest shade.
void Peak(PixelCanvas& canvas, float x, float y, float w, float h) {
    Poly(canvas, {{x - w, y}, {x + w, y}, {x, y + h}}, Hex("#B08355"));
    Poly(canvas, {{x, y}, {x + w, y}, {x, y + h}}, Hex("#9A6E44"));
    // At 0.68 of the height each slope is 0.32 * w from the middle, so the corners of the snow cap
    // lie exactly on the slopes. Change the two factors together; they must add up to 1.
    Poly(canvas, {{x - 0.32f * w, y + 0.68f * h}, {x + 0.32f * w, y + 0.68f * h}, {x, y + h}}, kWhite);
}

}  // namespace

PixelCanvas Trees() {
    PixelCanvas canvas(160, 120);
    Tree(canvas, 48, 40, 1.15f);
    Tree(canvas, 110, 34, 1.3f);
    // Its trunk reaches exactly down to y = 0.
    Tree(canvas, 80, 18, 1.0f);  // the lowest, front tree last
    return canvas;
}

PixelCanvas Mountains() {
    PixelCanvas canvas(170, 120);
    Peak(canvas, 62, 14, 46, 84);
    // The bases overlap from x = 78 to 108, and this peak is painted over the first.
    Peak(canvas, 118, 10, 40, 64);
    return canvas;
}

PixelCanvas Flowers() {
    PixelCanvas canvas(150, 100);
    // A fixed seed: the same meadow on every run and every machine.
    engine::SeededRandom random(4);
    const Color petals[] = {Hex("#FF6F91"), Hex("#FFD54F"), kWhite, Hex("#B388FF")};
    for (int i = 0; i < 9; ++i) {
        // x and y are drawn in separate statements to fix their order. One more or one fewer draw
        // would move everything placed after it, the grass tufts included.
        const float x = 15 + 120 * random.Value();
        const float y = 12 + 76 * random.Value();
        // Nine flowers over four colours: the first is used three times, the others twice.
        canvas.Circle(x, y, 7, petals[i % 4]);
        canvas.Circle(x, y, 3, Hex("#FFB300"));
    }
    for (int i = 0; i < 7; ++i) {
        const float x = 10 + 130 * random.Value();
        const float y = 10 + 80 * random.Value();
        Poly(canvas, {{x - 4, y}, {x + 4, y}, {x, y + 14}}, Hex("#5DAE3B"));
    }
    return canvas;
}

PixelCanvas Dunes() {
    PixelCanvas canvas(150, 100);
    // Strict at both edges.
    FillBand(
        canvas, [](float x) { return 10 * std::sin(0.06f * x); },
        [](float y, float s) { return 18 + s < y && y < 30 + s; }, Hex("#F4C95D"));
    // At x = 0 the offset is 8 * sin(1) = 6.7, so the band runs from 66.7 to 76.7. The added 1
    // shifts the wave sideways against the lower band.
    FillBand(
        canvas, [](float x) { return 8 * std::sin(0.08f * x + 1); },
        [](float y, float s) { return 60 + s < y && y < 70 + s; }, Hex("#F4C95D"));
    canvas.Rect(102, 30, 6, 40, Hex("#A0682E"));
    // The middle of the trunk's top edge, shared by the three leaves so that they fan out from one
    // point.
    const engine::Vec2 crown{105, 70};
    Poly(canvas, {crown, {80, 60}, {92, 74}}, Hex("#3DBB5A"));
    Poly(canvas, {crown, {130, 60}, {118, 74}}, Hex("#3DBB5A"));
    Poly(canvas, {crown, {96, 88}, {112, 80}}, Hex("#2E9E48"));
    return canvas;
}

PixelCanvas Grassy() {
    PixelCanvas canvas(150, 100);
    engine::SeededRandom random(9);
    for (int i = 0; i < 12; ++i) {
        const float x = 10 + 130 * random.Value();
        const float y = 10 + 80 * random.Value();
        // The two blades of a tuft lean apart, with their feet 2 apart and their tips 12 apart.
        Poly(canvas, {{x - 5, y}, {x - 1, y}, {x - 6, y + 14}}, Hex("#6FB83F"));
        Poly(canvas, {{x + 1, y}, {x + 5, y}, {x + 6, y + 16}}, Hex("#7CC94A"));
    }
    return canvas;
}

PixelCanvas Castle() {
    PixelCanvas canvas(128, 128);
    const Color wall = Hex("#FFF1D6");
    canvas.Rect(22, 14, 84, 58, wall);
    canvas.Rect(22, 14, 84, 10, Hex("#F0D9AE"));
    // Twelve wide at steps of 18 leaves gaps of 6, and the last battlement ends at 106, flush with
    // the wall.
    for (float x : {22, 40, 58, 76, 94}) canvas.Rect(x, 72, 12, 12, wall);
    // The keep covers the middle battlement and parts of its neighbours; the shared colour makes
    // them merge.
    canvas.Rect(46, 72, 36, 30, wall);
    for (float x : {46, 59, 72}) canvas.Rect(x, 102, 10, 10, wall);
    // A radius of half the width turns the top of the door into a full arch.
    canvas.RoundRect(54, 14, 20, 30, 10, Hex("#A0682E"));
    canvas.Rect(32, 46, 10, 12, Hex("#64B5F6"));
    canvas.Rect(86, 46, 10, 12, Hex("#64B5F6"));
    return canvas;
}

PixelCanvas Flag() {
    PixelCanvas canvas(64, 64);
    Poly(canvas, {{4, 28}, {60, 40}, {4, 58}}, kWhite);
    return canvas;
}

PixelCanvas Crown() {
    PixelCanvas canvas(128, 100);
    const Color gold = Hex("#FFC93C");
    // The two dips at y = 46 separate three points, whose tips at y = 80, 90 and 80 carry the
    // balls drawn below.
    Poly(canvas, {{10, 14}, {118, 14}, {118, 80}, {92, 46}, {64, 90}, {36, 46}, {10, 80}}, gold);
    canvas.Rect(10, 14, 108, 16, Hex("#FF9F1C"));
    canvas.Circle(64, 22, 7, Hex("#F4433C"));
    canvas.Circle(36, 22, 5, Hex("#2962FF"));
    canvas.Circle(92, 22, 5, Hex("#43C463"));
    canvas.Circle(10, 82, 7, gold);
    // The ball's top is at 92 + 7 = 99, just inside the canvas height of 100.
    canvas.Circle(64, 92, 7, gold);
    canvas.Circle(118, 82, 7, gold);
    return canvas;
}

PixelCanvas Skull() {
    PixelCanvas canvas(128, 128);
    const Color bone = Hex("#FFF8E7"), dark = Hex("#C2185B");
    canvas.Circle(64, 74, 42, bone);
    // The jaw overlaps the round head from y = 32 to 62, so the two read as one shape.
    canvas.RoundRect(40, 22, 48, 40, 10, bone);
    canvas.Circle(46, 72, 12, dark);
    canvas.Circle(82, 72, 12, dark);
    Poly(canvas, {{64, 58}, {57, 44}, {71, 44}}, dark);
    // Dark slits over the lower jaw leave the bone between them as teeth.
    for (float x : {46, 56, 66, 76}) canvas.Rect(x, 22, 4, 14, dark);
    return canvas;
}

PixelCanvas Shield() {
    PixelCanvas canvas(100, 120);
    Poly(canvas, {{8, 108}, {92, 108}, {92, 60}, {50, 6}, {8, 60}}, Hex("#FFC93C"));
    // Inset within the gold shape, which stays visible as a rim; the next polygon darkens the half
    // right of x = 50.
    Poly(canvas, {{18, 98}, {82, 98}, {82, 62}, {50, 20}, {18, 62}}, Hex("#4FC3F7"));
    Poly(canvas, {{50, 98}, {82, 98}, {82, 62}, {50, 20}}, Hex("#29A3E0"));
    return canvas;
}

PixelCanvas Coin() {
    PixelCanvas canvas(96, 96);
    // The darker disc reaches down to y = 2 and the face only to y = 8, which leaves a thick lower
    // edge.
    canvas.Circle(48, 46, 44, Hex("#FF9F1C"));
    canvas.Circle(48, 50, 42, Hex("#FFC93C"));
    canvas.Circle(48, 50, 30, Hex("#FFD966"));
    canvas.Rect(42, 34, 12, 32, Hex("#FF9F1C"));
    return canvas;
}

PixelCanvas Star() {
    PixelCanvas canvas(100, 100);
    engine::Vec2 points[10];
    // Outer and inner corners alternate every 36 degrees, starting straight up: i = 0 gives (50,
    // 96) and i = 1 about (38.2, 66.2).
    for (int i = 0; i < 10; ++i) {
        const double angle = (90.0 + 36.0 * i) * std::numbers::pi / 180.0;
        const float radius = i % 2 == 0 ? 46.0f : 20.0f;
        points[i] = {50 + radius * static_cast<float>(std::cos(angle)),
                     50 + radius * static_cast<float>(std::sin(angle))};
    }
    canvas.Polygon(points, Hex("#FFD54F"));
    return canvas;
}

PixelCanvas Sword() {
    PixelCanvas canvas(100, 100);
    // The sword lies along the diagonal. The blade goes first so that the guard covers its foot.
    Poly(canvas, {{30, 36}, {38, 28}, {92, 82}, {92, 92}, {82, 92}}, Hex("#E3F2FD"));
    Poly(canvas, {{18, 40}, {40, 18}, {46, 24}, {24, 46}}, Hex("#FF9F1C"));
    Poly(canvas, {{8, 16}, {16, 8}, {34, 26}, {26, 34}}, Hex("#A0682E"));
    return canvas;
}

PixelCanvas Cloud() {
    PixelCanvas canvas(220, 110);
    const Color puff{1, 1, 1, 0.92f};  // overlaps come out slightly denser
    canvas.Circle(70, 46, 38, puff);
    canvas.Circle(120, 60, 48, puff);
    canvas.Circle(168, 44, 34, puff);
    // The radius is half the height, so the base has fully round ends.
    canvas.RoundRect(36, 10, 160, 50, 25, puff);
    return canvas;
}

PixelCanvas Wave() {
    PixelCanvas canvas(64, 24);
    FillBand(
        canvas, [](float x) { return 6 * std::sin(0.2f * x); },
        [](float y, float s) { return std::abs(y - (12 + s)) < 2.6f; }, {1, 1, 1, 0.7f});
    return canvas;
}

}  // namespace presentation::drawings
