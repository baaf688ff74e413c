/*
 * Draws two short animations picture by picture and composes their sound, then passes both to
 * ClipWriter. Each scene is laid out on a fixed design timeline; RenderPicture and Jingle map clip
 * time onto it, so cues in picture and sound stay together at other lengths. A picture depends
 * only on its time: a new Painter gets a node tree, renders it and returns the bytes. The one
 * thing kept between pictures is the island, which is built once and only read. Cue times are
 * written as numbers in both the paint functions and Jingle, so moving one means moving its
 * partner.
 */
#include "intro_generator/intro_scenes.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>

#include "battle/game_map.h"
#include "intro_generator/clip_writer.h"
#include "engine/ui/effects.h"
#include "engine/ui/renderer.h"
#include "engine/ui/stage.h"
#include "engine/ui/text.h"
#include "presentation/art.h"
#include "presentation/palette.h"
#include "presentation/battle/sector_view.h"
#include "presentation/ui_kit.h"

namespace intro_generator {
namespace {

using engine::ui::Image;
using engine::ui::Node;
using engine::Vec2;
using presentation::Art;
using presentation::Color;
using presentation::Palette;
using presentation::UIKit;

// The times in PaintLogo, PaintIntro and Jingle are given on these scales, whatever length the
// clip has.
constexpr double kLogoSeconds = 2.5, kIntroSeconds = 6.0;

double Clamp01(double v) {
    return std::clamp(v, 0.0, 1.0);
}
// 0 before `from`, 1 after `to`, linear between.
double Span(double u, double from, double to) {
    // `from` and `to` must differ. For example, Span(1.2, 0.9, 1.5) gives 0.5.
    return Clamp01((u - from) / (to - from));
}
double EaseOut(double p) {
    return 1 - (1 - p) * (1 - p) * (1 - p);
}
// Overshoots a little before it settles, like the game's press bounce.
double EaseOutBack(double p) {
    // With 1.7 the curve starts at 0, reaches about 1.1 near p = 0.58 and settles at 1. At p = 0.5
    // it gives 1 - 0.3375 + 0.425 = 1.0875.
    const double c = 1.7;
    const double q = p - 1;
    return 1 + (c + 1) * q * q * q + c * q * q;
}
Color Mix(Color a, Color b, double t) {
    const auto f = static_cast<float>(Clamp01(t));
    return {a.r + (b.r - a.r) * f, a.g + (b.g - a.g) * f, a.b + (b.b - a.b) * f, a.a + (b.a - a.a) * f};
}

// A stage on a software renderer that draws into a BGRA surface of the clip's size.
class Painter {
  public:
    Painter(int width, int height) {
        // BGRA32 names the order of the bytes in memory on any machine, which is the layout
        // ClipWriter hands to its scaler.
        surface_ = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_BGRA32);
        sdl_ = surface_ ? SDL_CreateSoftwareRenderer(surface_) : nullptr;
        if (sdl_) renderer_ = std::make_unique<engine::ui::Renderer>(sdl_, surface_);
        stage_.SetScreenSize(width, height);
        canvas_ = stage_.AddCanvas("Clip", 0);
        canvas_->MatchWidthOrHeight = 0.5f;
    }
    // Torn down in reverse order of creation: renderer_ uses sdl_, and sdl_ draws into surface_.
    ~Painter() {
        renderer_.reset();
        if (sdl_) SDL_DestroyRenderer(sdl_);
        if (surface_) SDL_FreeSurface(surface_);
    }
    // A copy would free the same surface and SDL renderer twice.
    Painter(const Painter&) = delete;

    Node* Root() const { return canvas_->Root(); }

    // Without a renderer it returns a buffer of the right size filled with zeros, so callers can
    // rely on the length.
    std::vector<std::uint8_t> Paint() {
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(stage_.ScreenWidth()) * stage_.ScreenHeight() * 4);
        if (!renderer_) return pixels;
        stage_.Layout();
        SDL_SetRenderDrawColor(sdl_, 0, 0, 0, 255);
        SDL_RenderClear(sdl_);
        renderer_->Draw(stage_);
        // SDL may queue draw calls; the flush makes them land in the surface before its pixels are
        // read.
        SDL_RenderFlush(sdl_);
        // Rows are copied one at a time because the surface's pitch may be wider than width * 4,
        // while the encoder expects tightly packed rows.
        const std::size_t row = static_cast<std::size_t>(surface_->w) * 4;
        for (int y = 0; y < surface_->h; ++y)
            std::memcpy(pixels.data() + y * row, static_cast<const std::uint8_t*>(surface_->pixels) + y * surface_->pitch,
                        row);
        // The clip is opaque whatever the sprites' edges left in the alpha channel.
        for (std::size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 255;
        return pixels;
    }

  private:
    SDL_Surface* surface_ = nullptr;
    SDL_Renderer* sdl_ = nullptr;
    std::unique_ptr<engine::ui::Renderer> renderer_;
    engine::ui::Stage stage_;
    engine::ui::Canvas* canvas_ = nullptr;
};

Image* FullScreen(const std::string& name, Node* parent, engine::ui::SpritePtr sprite, Color color) {
    Image* image = UIKit::Image(name, parent, std::move(sprite), color, false);
    UIKit::Stretch(image->GetNode(), 0, 0, 0, 0);
    return image;
}

engine::ui::Text* Title(const std::string& name, Node* parent, const std::string& value, int size,
                        Color color, Vec2 pos, float width) {
    engine::ui::Text* text =
        UIKit::Text(name, parent, value, size, color, engine::ui::TextAnchor::MiddleCenter, true, false);
    // The box is placed relative to the parent's centre and is 1.4 times the font size high, so
    // size 130 gets 182.
    UIKit::Place(text->GetNode(), {0.5f, 0.5f}, pos, {width, static_cast<float>(size) * 1.4f});
    return text;
}

// The studio logo at design time u (0..2.5 s): seven golden hexagons bloom from the centre, the name
// rises under them, and everything dips to black at the end.
std::vector<std::uint8_t> PaintLogo(Painter& painter, double u) {
    // Expects a Painter with an empty tree, since each call adds its nodes again. They are added
    // from back to front.
    Node* root = painter.Root();
    FullScreen("Back", root, Art::Gradient(Palette::Darken(Palette::Ink, 1.25f), Palette::Darken(Palette::Ink, 0.55f),
                                           "intro_logo_back"),
               {1, 1, 1, 1});
    Node* mark = UIKit::Place(UIKit::Rect("Mark", root), {0.5f, 0.5f}, {0, 140}, {10, 10});
    // The cells form a pointy-topped honeycomb. Side neighbours sit 1.732 * r (about 159) away,
    // and the diagonal ones at (0.866 r, 1.5 r) are just as far from the centre.
    const float r = 92;
    const Vec2 cells[7] = {{0, 0},
                           {r * 1.732f, 0},
                           {-r * 1.732f, 0},
                           {r * 0.866f, r * 1.5f},
                           {-r * 0.866f, r * 1.5f},
                           {r * 0.866f, -r * 1.5f},
                           {-r * 0.866f, -r * 1.5f}};
    const Color tones[7] = {Palette::Gold,     Palette::GoldDeep, Palette::GoldDeep, Palette::Cream,
                            Palette::Cream,    Palette::Gold,     Palette::Gold};
    for (int i = 0; i < 7; ++i) {
        // The hexagons start 0.09 s apart and take 0.6 s each, so the last runs from 0.69 to 1.29
        // s. Opacity uses p * 3 and is full after the first 0.2 s.
        const double p = Span(u, 0.15 + 0.09 * i, 0.75 + 0.09 * i);
        if (p <= 0) continue;
        const float s = static_cast<float>(EaseOutBack(p));
        Image* hex = UIKit::Image("Hex", mark, Art::HexFill(), tones[i].WithAlpha(static_cast<float>(Clamp01(p * 3))),
                                  false);
        // The offset grows with the same factor as the size, so the cells spread out of the
        // centre. The 0.95 leaves a gap: the tiles are about 151 wide at a spacing of 159.
        UIKit::Place(hex->GetNode(), {0.5f, 0.5f}, {cells[i].x * s, cells[i].y * s},
                     {2 * r * 0.95f * 0.866f, 2 * r * 0.95f});
        hex->GetNode()->LocalScale = {s, s};
    }
    const double ring = Span(u, 0.9, 1.5);
    // Strictly between the ends, so nothing of the ring is left once it has faded. At 1.2 s it is
    // 2.4 times its size and half transparent.
    if (ring > 0 && ring < 1) {
        const auto s = static_cast<float>(1 + 1.6 * EaseOut(ring));
        Image* wave = UIKit::Image("Wave", mark, Art::HexRing(), Palette::Cream.WithAlpha(static_cast<float>(1 - ring)),
                                   false);
        UIKit::Place(wave->GetNode(), {0.5f, 0.5f}, {0, 0}, {r * 3.4f * 0.866f, r * 3.4f});
        wave->GetNode()->LocalScale = {s, s};
    }
    // The eased value drives both opacity and position: the name climbs from -290 to -250 while it
    // fades in.
    const double name = EaseOut(Span(u, 0.85, 1.35));
    if (name > 0) {
        Title("Name", root, "QUELLANT", 130, Palette::Cream.WithAlpha(static_cast<float>(name)),
              {0, static_cast<float>(-250 - 40 * (1 - name))}, 1000);
        Title("Games", root, "G A M E S", 44, Palette::Gold.WithAlpha(static_cast<float>(name)),
              {0, static_cast<float>(-360 - 40 * (1 - name))}, 1000);
    }
    // Added last, to cover the whole picture; at 2.3 s it is half black.
    const double dark = Span(u, 2.1, 2.5);
    if (dark > 0) FullScreen("Dip", root, nullptr, {0, 0, 0, static_cast<float>(dark)});
    return painter.Paint();
}

// The first campaign island, its sectors in the order they land (from the middle outwards).
struct Island {
    battle::GameMap map = battle::GameMap::Generate(1, 80, 0);
    // These pointers lead into `map`, so an Island must not be copied or moved, nor its sectors
    // changed, once it is built.
    std::vector<const battle::Sector*> order;
    const battle::Sector* castle = nullptr;  // the player's
    const battle::Sector* target = nullptr;  // the neighbour the march captures

    Island() {
        for (const battle::Sector& s : map.Sectors) order.push_back(&s);
        // Squared distance from the map's origin gives the same order without a root. The stable
        // sort keeps the map's own order for sectors equally far out.
        std::stable_sort(order.begin(), order.end(), [](const battle::Sector* a, const battle::Sector* b) {
            return a->Pos.x * a->Pos.x + a->Pos.y * a->Pos.y < b->Pos.x * b->Pos.x + b->Pos.y * b->Pos.y;
        });
        for (const battle::Sector& s : map.Sectors)
            if (s.Owner == battle::Owner::Player && s.Kind == battle::SectorKind::HQ) castle = &s;
        // Without a player castle the first sector stands in, so the map must have at least one.
        if (!castle) castle = &map.Sectors.front();
        // The last neutral neighbour wins. If there is none, the first neighbour is taken, and a
        // castle without neighbours becomes its own target, so `target` is not null.
        for (const battle::Sector* n : castle->Neighbors)
            if (n->Owner == battle::Owner::Neutral) target = n;
        if (!target) target = castle->Neighbors.empty() ? castle : castle->Neighbors.front();
    }
};

const Island& FirstIsland() {
    // Generated on the first call and shared by all later pictures, which keeps the island
    // identical throughout the clip.
    static const Island island;
    return island;
}

// `landing` runs from 0 (nothing drawn) to 1 (at rest). At 0.5 the tile hangs 32.5 above its
// place, is scaled to about 1.035 by the overshoot, and is already opaque, since the fade ends at
// 0.4.
void PaintSector(Node* parent, const battle::Sector& s, double landing, Color fillColour, battle::Owner owner) {
    if (landing <= 0) return;
    // The 80 is the same figure that Island passes to GameMap::Generate; keep the two in step.
    const float hexH = 2 * 80 * presentation::SectorView::HexShrink;
    const float hexW = hexH * presentation::SectorView::WidthPerHeight;
    const double drop = 1 - EaseOut(landing);
    Node* rect = UIKit::Place(UIKit::Rect("Sector", parent), {0.5f, 0.5f},
                              {s.Pos.x, static_cast<float>(s.Pos.y + 260 * drop)}, {hexW, hexH});
    const auto scale = static_cast<float>(0.6 + 0.4 * EaseOutBack(landing));
    rect->LocalScale = {scale, scale};
    const auto alpha = static_cast<float>(Clamp01(landing * 2.5));
    // A darker hexagon offset by 12 against the fill, so its visible edge gives the tile
    // thickness.
    Image* side = UIKit::Image("Side", rect, Art::HexSolid(), Palette::Darken(fillColour, 0.72f).WithAlpha(alpha), false);
    UIKit::Stretch(side->GetNode(), 0, -12, 0, 12);
    Image* fill = UIKit::Image("Fill", rect, Art::HexFill(), fillColour.WithAlpha(alpha), false);
    UIKit::Stretch(fill->GetNode(), 0, 0, 0, 0);
    const bool castle = s.Kind == battle::SectorKind::HQ;
    Image* decor = UIKit::Image("Decor", rect, castle ? Art::Castle() : Art::TerrainDecor(s.Terrain),
                                {1, 1, 1, alpha * (castle ? 1 : 0.8f)}, false);
    UIKit::Place(decor->GetNode(), {0.5f, 0.5f}, {0, 14}, castle ? Vec2{hexW * 0.58f, hexW * 0.5f}
                                                                 : Vec2{hexW * 0.78f, hexH * 0.5f});
    const Color ring = owner == battle::Owner::Neutral ? Color{1, 1, 1, 0.55f} : Palette::OwnerColor(owner);
    // The ring's own alpha is multiplied in, so a neutral ring fades up to 0.55 and not to full
    // white.
    Image* edge = UIKit::Image("Ring", rect, Art::HexRing(), ring.WithAlpha(ring.a * alpha), false);
    UIKit::Stretch(edge->GetNode(), 0, 0, 0, 0);
}

// The intro at design time u (0..6 s): the island assembles, a march leaves the player's castle, takes
// the neighbouring sector, and the title comes down over the island.
std::vector<std::uint8_t> PaintIntro(Painter& painter, double u) {
    const Island& island = FirstIsland();
    Node* root = painter.Root();
    FullScreen("Sky", root, Art::Gradient(Palette::SkyTop, Palette::Sea, "intro_sea"), {1, 1, 1, 1});
    for (int i = 0; i < 5; ++i) {
        Image* wave = UIKit::Image("Wave", root, Art::Wave(), {1, 1, 1, 0.35f}, false);
        // The five waves start 210 apart and drift 40 units a second. The sum peaks at 240 + 840 =
        // 1080 within the 6 s, so the wrap at 1300 would show only on a longer timeline.
        const auto drift = static_cast<float>(std::fmod(u * 40 + i * 210, 1300) - 650);
        UIKit::Place(wave->GetNode(), {0.5f, 0.5f}, {drift, -760.0f + 380.0f * static_cast<float>(i)}, {200, 40});
    }
    Node* map = UIKit::Place(UIKit::Rect("Island", root), {0.5f, 0.5f}, {0, -110}, {10, 10});
    map->LocalScale = {1.7f, 1.7f};  // the first island is small: it fills the portrait picture here
    // Starts at 3.55, the moment the march ends, and takes 0.35 s.
    const double capture = Span(u, 3.55, 3.9);
    const std::size_t n = island.order.size();
    for (std::size_t i = 0; i < n; ++i) {
        const battle::Sector& s = *island.order[i];
        // Starts are spread over 1.7 s whatever the number of sectors, so the last one has landed
        // before 2.25 s, about when the march sets out.
        const double start = 0.1 + 1.7 * static_cast<double>(i) / static_cast<double>(n);
        Color fill = Palette::TerrainColor(s.Terrain);
        battle::Owner owner = s.Owner;
        if (s.Kind == battle::SectorKind::HQ) fill = Palette::Lighten(Palette::OwnerColor(s.Owner), 0.25f);
        // Only the local colour and owner change; the shared island stays as generated, so any
        // time can be drawn in any order. The ring switches owner at once while the fill blends
        // over.
        if (&s == island.target && capture > 0) {
            fill = Mix(fill, Palette::Lighten(Palette::Player, 0.35f), capture);
            owner = battle::Owner::Player;
        }
        PaintSector(map, s, Span(u, start, start + 0.45), fill, owner);
    }
    // The march: three troop markers walk from the castle to the neighbour.
    const Vec2 from{island.castle->Pos.x, island.castle->Pos.y}, to{island.target->Pos.x, island.target->Pos.y};
    for (int k = 0; k < 3; ++k) {
        // The markers leave 0.15 s apart but all arrive at 3.55, so the later ones walk faster:
        // 1.35, 1.2 and 1.05 s. Each is hidden before it leaves and after it arrives.
        const double p = Span(u, 2.2 + 0.15 * k, 3.55);
        if (p <= 0 || p >= 1) continue;
        const auto e = static_cast<float>(EaseOut(p));
        Image* troop = UIKit::Image("Troop", map, Art::Circle(), Palette::Player, false);
        UIKit::Place(troop->GetNode(), {0.5f, 0.5f}, {from.x + (to.x - from.x) * e, from.y + (to.y - from.y) * e + 30},
                     {54, 54});
        UIKit::SoftShadow(troop, 5, 0.3f);
    }
    // The ring grows from 1 to 2.2 times its size while fading out, and is gone when the capture
    // is complete.
    if (capture > 0 && capture < 1) {
        const auto s = static_cast<float>(1 + 1.2 * capture);
        Image* wave = UIKit::Image("Shockwave", map, Art::HexRing(), Palette::Cream.WithAlpha(static_cast<float>(1 - capture)),
                                   false);
        UIKit::Place(wave->GetNode(), {0.5f, 0.5f}, {to.x, to.y}, {139, 160});
        wave->GetNode()->LocalScale = {s, s};
    }
    const double title = Span(u, 4.1, 4.7);
    if (title > 0) {
        FullScreen("Shade", root, nullptr, Palette::Ink.WithAlpha(static_cast<float>(0.35 * title)));
        // The title grows from nothing and briefly passes its full size by about a tenth. The
        // tagline starts at 4.6 s, just before the title settles at 4.7.
        const auto s = static_cast<float>(EaseOutBack(title));
        engine::ui::Text* name = Title("Title", root, "BRAKMOOR", 170, Palette::Cream, {0, 650}, 1080);
        name->GetNode()->LocalScale = {s, s};
        auto* outline = name->GetNode()->AddComponent<engine::ui::Outline>();
        outline->EffectColor = Palette::Ink;
        outline->EffectDistance = {4, -4};
        const double sub = EaseOut(Span(u, 4.6, 5.2));
        if (sub > 0)
            Title("Tagline", root, "TAKE THE ISLAND", 52, Palette::Gold.WithAlpha(static_cast<float>(sub)),
                  {0, static_cast<float>(520 - 30 * (1 - sub))}, 1080);
    }
    return painter.Paint();
}

// A plucked note: a fundamental with its octave, a quick rise and an exponential fall, panned.
void Note(std::vector<float>& out, double start, double freq, double length, double amp, double pan) {
    // Adds to the buffer instead of replacing it, so notes can overlap. A negative start counts as
    // 0 and a tail past the end is cut off. With pan -0.4 the left side gets 1.4 times the signal
    // and the right 0.6.
    const int rate = ClipWriter::SoundRate;
    const auto first = static_cast<std::size_t>(std::max(0.0, start) * rate);
    const auto count = static_cast<std::size_t>(length * rate);
    const std::size_t frames = out.size() / 2;
    for (std::size_t i = 0; i < count && first + i < frames; ++i) {
        const double t = static_cast<double>(i) / rate;
        // The 8 ms rise avoids a click at the start. The fall is tied to the note's length: about
        // 0.135 half way and 0.018 at the end, so the cut there is hardly heard.
        const double envelope = std::min(1.0, t / 0.008) * std::exp(-4.0 * t / length);
        const double wave = 0.7 * std::sin(2 * std::numbers::pi * freq * t) + 0.2 * std::sin(4 * std::numbers::pi * freq * t);
        const double s = envelope * amp * wave;
        out[(first + i) * 2] += static_cast<float>(s * (1 - pan));
        out[(first + i) * 2 + 1] += static_cast<float>(s * (1 + pan));
    }
}

double DesignSeconds(Scene scene) {
    return scene == Scene::Logo ? kLogoSeconds : kIntroSeconds;
}

}  // namespace

double ShippedSeconds(Scene scene) {
    // The shipped clips run at design speed, without stretching.
    return DesignSeconds(scene);
}

const char* ResourceName(Scene scene) {
    // main also uses this as the file name, so a change here renames the output.
    return scene == Scene::Logo ? "QuellantLogo" : "IntroVideo";
}

std::vector<std::uint8_t> RenderPicture(const ClipSpec& clip, double t) {
    Painter painter(clip.width, clip.height);
    // Scales clip time to design time: 1.5 s into a 3 s intro shows design second 3. A length of
    // zero or less gives the opening picture.
    const double u = clip.seconds > 0 ? t * DesignSeconds(clip.scene) / clip.seconds : 0;
    return clip.scene == Scene::Logo ? PaintLogo(painter, u) : PaintIntro(painter, u);
}

std::vector<float> Jingle(const ClipSpec& clip) {
    std::vector<float> out(static_cast<std::size_t>(clip.seconds * ClipWriter::SoundRate) * 2, 0.0f);
    // Starts and lengths are scaled but pitches are not, so a shorter clip plays faster at the
    // same pitch.
    const double k = clip.seconds / DesignSeconds(clip.scene);  // design time to clip time
    if (clip.scene == Scene::Logo) {
        // A rising chime as the hexagons bloom, and a low bell under the name.
        const double chime[] = {523.25, 659.25, 783.99, 1046.5};
        // Starts run from 0.2 to 0.62 s and move from left to right.
        for (int i = 0; i < 4; ++i) Note(out, (0.2 + 0.14 * i) * k, chime[i], 1.4 * k, 0.16, -0.4 + 0.27 * i);
        Note(out, 0.9 * k, 261.63, 1.5 * k, 0.2, 0);
        // No clamp needed here: even if all five notes peaked together, they would reach only
        // about 0.76.
        return out;
    }
    // A plucked line while the island assembles, drum steps under the march, the capture arpeggio and a
    // closing chord under the title.
    const double line[] = {392.0, 440.0, 523.25, 587.33, 659.25, 587.33, 523.25, 659.25};
    for (int i = 0; i < 8; ++i) Note(out, (0.1 + 0.22 * i) * k, line[i], 0.5 * k, 0.13, i % 2 ? 0.3 : -0.3);
    // Seven beats from 2.2 to 3.4 s, which end before the capture sounds at 3.55.
    for (int i = 0; i < 7; ++i) Note(out, (2.2 + 0.2 * i) * k, 98.0, 0.25 * k, 0.35, 0);
    const double capture[] = {660, 880, 1320};
    for (int i = 0; i < 3; ++i) Note(out, (3.55 + 0.08 * i) * k, capture[i], 0.5 * k, 0.16, 0.2 * (i - 1));
    const double chord[] = {261.63, 329.63, 392.0, 523.25};
    // All four notes start together, spread from -0.375 to 0.375, and end at 5.95 s, inside the
    // timeline.
    for (int i = 0; i < 4; ++i) Note(out, 4.15 * k, chord[i], 1.8 * k, 0.12, 0.25 * (i - 1.5));
    // Overlapping notes are summed, so the result is held to the range float audio expects.
    for (float& s : out) s = std::clamp(s, -1.0f, 1.0f);
    return out;
}

bool WriteClip(const std::filesystem::path& file, const ClipSpec& clip, std::string& error) {
    ClipWriter writer(clip.width, clip.height, clip.fps);
    const std::vector<float> sound = Jingle(clip);
    if (!writer.Open(file, sound, error)) return false;
    // Rounded to the nearest whole picture and at least one: 2.5 s at 30 fps gives 75, and 0.01 s
    // still gives 1.
    const int pictures = std::max(1, static_cast<int>(std::lround(clip.seconds * clip.fps)));
    // One picture is rendered and encoded at a time, so memory use does not grow with the clip. An
    // early return lets the writer's destructor close the file without a trailer.
    for (int i = 0; i < pictures; ++i)
        if (!writer.AddPicture(RenderPicture(clip, static_cast<double>(i) / clip.fps), error)) return false;
    return writer.Finish(error);
}

bool WritePoster(const std::filesystem::path& file, int width, int height, std::string& error) {
    // At 1.8 s the name has settled (1.35) and the ring is gone (1.5), while the dip to black has
    // not begun (2.1). The length equals the design length, so this time is used unscaled.
    std::vector<std::uint8_t> pixels =
        RenderPicture({Scene::Logo, width, height, 30, kLogoSeconds}, 1.8);
    // The surface only borrows the bytes, so `pixels` must outlive it. SDL_FreeSurface leaves them
    // to the vector and accepts null.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), width, height, 32, width * 4,
                                                              SDL_PIXELFORMAT_BGRA32);
    const bool saved = surface && IMG_SavePNG(surface, file.string().c_str()) == 0;
    if (!saved) error = std::string("cannot write ") + file.string() + ": " + SDL_GetError();
    SDL_FreeSurface(surface);
    return saved;
}

}  // namespace intro_generator
