/*
 * Renders UI trees into a memory surface and checks the resulting pixels, the renderer's work
 * counters and the draw list. RenderTest joins a surface, SDL's software renderer and the engine's
 * Renderer; a test builds nodes, calls Draw() and reads back with Pixel(). The copying path is
 * also compared with SDL's own triangles made from the same draw list. Counters in LastFrame()
 * cover one frame, so the caching tests read them after each Draw().
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "engine/ui/draw_list.h"
#include "engine/ui/gallery/gallery.h"
#include "engine/ui/renderer.h"
#include "ui_fixture.h"

namespace engine::ui::testing {
namespace {

// Draws into a software renderer on a surface: no window, no display.
class RenderTest : public UiTest {
  protected:
    // Screen, reference resolution and surface share one size, so canvas units are pixels and test
    // coordinates can be used directly in Pixel(). The SDL renderer draws into the surface, and
    // the engine's renderer is given both.
    RenderTest() {
        stage.SetScreenSize(kWidth, kHeight);
        canvas->ReferenceResolution = {kWidth, kHeight};
        surface = SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, SDL_PIXELFORMAT_ARGB8888);
        sdl = SDL_CreateSoftwareRenderer(surface);
        renderer = std::make_unique<Renderer>(sdl, surface);
    }
    ~RenderTest() override {
        // The order matters: the engine's renderer uses the SDL renderer, which in turn draws into
        // the surface, so they are released from the outermost inwards. Left to the unique_ptr,
        // the first would go only after the other two.
        renderer.reset();
        SDL_DestroyRenderer(sdl);
        SDL_FreeSurface(surface);
    }
    void Draw() {
        // The stage finishes its frame first, so nodes marked by Destroy are gone before anything
        // is drawn. The clear to opaque black then makes untouched pixels read as 0.
        stage.FinishFrame();
        SDL_SetRenderDrawColor(sdl, 0, 0, 0, 255);
        SDL_RenderClear(sdl);
        renderer->Draw(stage);
    }
    // The pixel at canvas point (x, y), y up.
    SDL_Color Pixel(int x, int y) const {
        // Surface rows run from the top and canvas rows from the bottom, so y = 0 reads row 299.
        // The pitch is in bytes, hence the byte pointer and the step of 4 per pixel.
        const auto* row = static_cast<const Uint8*>(surface->pixels) + (kHeight - 1 - y) * surface->pitch;
        Uint32 value;
        std::memcpy(&value, row + x * 4, 4);
        SDL_Color c;
        SDL_GetRGBA(value, surface->format, &c.r, &c.g, &c.b, &c.a);
        return c;
    }
    static constexpr int kWidth = 400, kHeight = 300;
    SDL_Surface* surface = nullptr;
    SDL_Renderer* sdl = nullptr;
    std::unique_ptr<Renderer> renderer;
};

TEST_F(RenderTest, SpritesKeepRowZeroAtTheBottom) {
    const SpritePtr sprite = MakeSprite(1, 2, [](int, int y) {
        return y == 0 ? Color{1, 0, 0, 1} : Color{0, 0, 1, 1};
    });
    ImageBox(root, "Image", 100, 100, 100, 100)->Sprite = sprite;
    Draw();
    EXPECT_GT(Pixel(150, 110).r, 200);  // bottom: red
    EXPECT_LT(Pixel(150, 110).b, 60);
    EXPECT_GT(Pixel(150, 190).b, 200);  // top: blue
}

TEST_F(RenderTest, NineSliceKeepsCornersAndStretchesTheMiddle) {
    // 6 x 6 with a 2-pixel border: red corners, green elsewhere.
    const SpritePtr sprite = MakeSprite(6, 6,
                                        [](int x, int y) {
                                            const bool corner = (x < 2 || x >= 4) && (y < 2 || y >= 4);
                                            return corner ? Color{1, 0, 0, 1} : Color{0, 1, 0, 1};
                                        },
                                        {2, 2, 2, 2});
    Image* image = ImageBox(root, "Panel", 100, 50, 200, 200);
    image->SetSprite(sprite);
    // SetSprite is expected to pick the sliced type by itself because the sprite has a border. If
    // it did not, the pixel checks below would say nothing about slicing.
    ASSERT_EQ(image->Type, Image::ImageType::Sliced);
    Draw();
    EXPECT_GT(Pixel(100, 50).r, 200);  // a corner pixel stays a corner pixel
    EXPECT_GT(Pixel(299, 249).r, 200);
    // Ten pixels in from the left is past the two-pixel corner, so this already belongs to the
    // stretched green edge.
    EXPECT_GT(Pixel(110, 51).g, 200);   // the bottom edge stretches
    EXPECT_GT(Pixel(200, 150).g, 200);  // the centre stretches
    image->Type = Image::ImageType::Simple;
    Draw();
    // Simple scaling makes each source pixel about 33 wide, so the red corner reaches about 67
    // pixels into the box and covers this point.
    EXPECT_GT(Pixel(110, 60).r, 200);  // unsliced, the corner covers a third of the box
}

TEST_F(RenderTest, ImagesWithoutASpriteAreTintedRectangles) {
    ImageBox(root, "Plain", 0, 0, 100, 100)->Color = Color::Hex("#336699");
    Draw();
    const SDL_Color c = Pixel(50, 50);
    EXPECT_NEAR(c.r, 0x33, 1);
    EXPECT_NEAR(c.g, 0x66, 1);
    EXPECT_NEAR(c.b, 0x99, 1);
}

TEST_F(RenderTest, MasksClipAndCanvasGroupsFade) {
    Node* mask = Box(root, "Mask", 0, 0, 100, 100);
    mask->AddComponent<RectMask2D>();
    ImageBox(mask, "Wide", 0, 0, 300, 50);
    Node* group = Box(root, "Group", 200, 150, 100, 100);
    // The alpha is set on the parent, and the white child must take it over: half of 255 on black
    // is about 128.
    group->AddComponent<CanvasGroup>()->Alpha = 0.5f;
    ImageBox(group, "Half", 0, 0, 100, 100);
    Draw();
    EXPECT_EQ(Pixel(50, 25).r, 255);
    EXPECT_EQ(Pixel(150, 25).r, 0);  // clipped
    EXPECT_NEAR(Pixel(250, 200).r, 128, 2);
}

TEST_F(RenderTest, EffectsDrawBehindTheGraphic) {
    Image* image = ImageBox(root, "Shadowed", 100, 100, 50, 50);
    auto* shadow = image->GetNode()->AddComponent<Shadow>();
    shadow->EffectColor = {1, 0, 0, 1};
    shadow->EffectDistance = {20, -20};
    Draw();
    EXPECT_EQ(Pixel(125, 125).g, 255);  // the image on top
    // The shadow is moved 20 right and 20 down and covers x from 120 to 170 and y from 80 to 130.
    // This point is inside it but outside the image, while (125, 125) lies in both and shows which
    // is on top.
    const SDL_Color below = Pixel(160, 90);
    EXPECT_EQ(below.r, 255);
    EXPECT_EQ(below.g, 0);
}

// A 6 x 6 sprite of many colours with a clear corner (or none), so it is drawn textured.
SpritePtr Patchwork(bool opaque, Border border = {}) {
    return MakeSprite(
        6, 6,
        [opaque](int x, int y) {
            // The upper-left pixel is clear and the right-hand column half transparent, so one
            // sprite exercises skipped, blended and solid pixels. Red rises with x and green with
            // y by about 51 levels a pixel, so a sample from the wrong source pixel far exceeds
            // the tolerance of 4.
            const float a = !opaque && x == 0 && y == 5 ? 0.0f : (!opaque && x == 5 ? 0.5f : 1.0f);
            return Color{static_cast<float>(x) / 5, static_cast<float>(y) / 5, 0.5f, a};
        },
        border);
}

// The draw list as SDL's own triangles draw it, without the renderer's copies.
void DrawAsTriangles(SDL_Renderer* sdl, const DrawList& list) {
    std::vector<SDL_Texture*> textures;
    for (const DrawBatch& batch : list.batches) {
        SDL_Texture* texture = nullptr;
        if (const Sprite* sprite = batch.source.sprite) {
            texture = SDL_CreateTexture(sdl, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC,
                                        sprite->Width(), sprite->Height());
            const int pitch = sprite->Width() * 4;
            for (int y = 0; y < sprite->Height(); ++y) {
                // Sprite row 0 is the bottom row and texture row 0 the top one, so the rows are
                // uploaded one by one in reverse.
                const SDL_Rect row{0, sprite->Height() - 1 - y, sprite->Width(), 1};
                SDL_UpdateTexture(texture, &row, sprite->Pixels().data() + y * pitch, pitch);
            }
            SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
            textures.push_back(texture);
        }
        // The clip is set or cleared for each batch, otherwise one batch's clip would carry over
        // to the next.
        SDL_RenderSetClipRect(sdl, batch.clipped ? &batch.clip : nullptr);
        // SDL takes the blend mode from the texture when there is one and from the renderer when
        // there is not, so both are set.
        SDL_SetRenderDrawBlendMode(sdl, SDL_BLENDMODE_BLEND);
        // The vertex pointer already starts at the batch's first vertex, so its indices count from
        // there and not from the start of the list.
        SDL_RenderGeometry(sdl, texture, list.vertices.data() + batch.firstVertex, batch.vertexCount,
                           list.indices.data() + batch.firstIndex, batch.indexCount);
    }
    SDL_RenderSetClipRect(sdl, nullptr);
    for (SDL_Texture* texture : textures) SDL_DestroyTexture(texture);
}

TEST_F(RenderTest, SoftwareCopiesMatchSdlTriangles) {
    struct Case {
        const char* name;
        Rect box;
        Color tint;
        bool opaque, sliced, clipped;
    };
    // Most boxes have fractional edges, where the two ways of drawing could disagree about which
    // pixels are covered or which source pixel is sampled.
    const Case cases[] = {
        {"stretched and tinted", {10.3f, 20.7f, 123.4f, 77.7f}, {1, 0.5f, 0.25f, 1}, false, false, false},
        {"shrunk", {200.6f, 30.2f, 4.7f, 3.3f}, {1, 1, 1, 1}, false, false, false},
        {"faded", {50.5f, 60.5f, 91.1f, 40.9f}, {0.2f, 0.9f, 1, 0.4f}, false, false, false},
        {"opaque", {0, 0, 399.5f, 299.5f}, {1, 1, 1, 1}, true, false, false},
        {"sliced", {20.25f, 40.75f, 250.5f, 90.25f}, {1, 1, 1, 1}, false, true, false},
        {"clipped", {30, 30, 200, 200}, {1, 1, 1, 1}, false, false, true},
    };
    SDL_Surface* expected = SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* triangles = SDL_CreateSoftwareRenderer(expected);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Node* scene = Box(root, "Scene", 0, 0, kWidth, kHeight);
        // A coloured ground under the sprite makes mistakes in blending visible, and it repaints
        // the full surface for each case.
        ImageBox(scene, "Ground", 0, 0, kWidth, kHeight)->Color = {0.9f, 0.2f, 0.3f, 1};
        Node* parent = scene;
        if (c.clipped) {
            parent = Box(scene, "Mask", 100.5f, 80.5f, 150, 90);
            parent->AddComponent<RectMask2D>();
        }
        Image* image = ImageBox(parent, "Image", c.box.x, c.box.y, c.box.width, c.box.height);
        image->SetSprite(Patchwork(c.opaque, c.sliced ? Border{2, 2, 2, 2} : Border{}));
        image->Color = c.tint;
        Draw();
        DrawList list;
        // The list is built from the same stage right after Draw(), with no change in between, so
        // both pictures show the same frame.
        BuildDrawList(stage, list);
        SDL_RenderClear(triangles);
        DrawAsTriangles(triangles, list);
        // SDL may hold draw commands back, so they have to be flushed before the surface's memory
        // is read.
        SDL_RenderFlush(triangles);
        int worst = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const Uint32 want = static_cast<const Uint32*>(expected->pixels)[y * expected->pitch / 4 + x];
                // Pixel() counts y from the bottom; flipping it here makes both sides read surface
                // row y. The shifts then pick red, green and blue from ARGB, and alpha is not
                // compared.
                const SDL_Color got = Pixel(x, kHeight - 1 - y);
                for (int shift : {16, 8, 0}) {
                    const int channel = shift == 16 ? got.r : shift == 8 ? got.g : got.b;
                    worst = std::max(worst, std::abs(channel - static_cast<int>((want >> shift) & 255)));
                }
            }
        EXPECT_LE(worst, 4);  // blending rounds a little differently; no pixel moves
        scene->Destroy();
        stage.FinishFrame();
    }
    SDL_DestroyRenderer(triangles);
    SDL_FreeSurface(expected);
}

TEST_F(RenderTest, SoftwareBakesEachSpriteOncePerSizeAndTint) {
    Image* image = ImageBox(root, "Image", 10, 10, 100, 50);
    image->Sprite = Patchwork(false);
    Draw();
    EXPECT_EQ(renderer->LastFrame().spriteBakes, 1);
    struct Step {
        const char* change;
        std::function<void()> apply;
        int bakes;
    };
    // The steps build on each other and must keep this order. A bake depends on the size and the
    // colour without its alpha, not on the position. The last step costs nothing because 100 x 50
    // in red was baked by "tinted" and is still kept after the change to 80 x 50.
    const Step steps[] = {
        {"nothing", [] {}, 0},
        {"moved",
         [&] {
             image->GetNode()->AnchoredPosition = {40.5f, 12.25f};
         },
         0},
        {"tinted",
         [&] {
             image->Color = {1, 0, 0, 1};
         },
         1},
        {"faded (the copy is faded as it is drawn)", [&] { image->Color.a = 0.5f; }, 0},
        {"resized",
         [&] {
             image->GetNode()->SizeDelta = {80, 50};
         },
         1},
        {"back to an earlier size",
         [&] {
             image->GetNode()->SizeDelta = {100, 50};
         },
         0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.change);
        step.apply();
        Draw();
        EXPECT_EQ(renderer->LastFrame().spriteBakes, step.bakes);
    }
}

TEST_F(RenderTest, UnchangedFramesRenderNoGlyph) {
    stage.SetScreenSize(540, 960);
    // The fixture's own canvas is switched off, so that the gallery is what gets drawn and
    // counted.
    canvas->Enabled = false;
    Node* gallery = BuildGallery(stage);
    Draw();
    EXPECT_GT(renderer->LastFrame().glyphsRendered, 100);
    for (int i = 0; i < 3; ++i) {
        // Time moves on while the content stays the same, so text must come from what the first
        // frame rendered.
        stage.Update(1.0 / 60, 1.0 / 60);
        Draw();
        EXPECT_EQ(renderer->LastFrame().textRunsRendered, 0);
        EXPECT_EQ(renderer->LastFrame().glyphsRendered, 0);
    }
    Text* title = gallery->FindChild("Title")->GetComponent<Text>();
    title->Value = "Changed";
    Draw();
    // The title and its outline, in another colour.
    EXPECT_EQ(renderer->LastFrame().textRunsRendered, 2);
    // "Changed" has seven different letters, rendered once for the title and once for its outline:
    // 2 * 7 = 14.
    EXPECT_EQ(renderer->LastFrame().glyphsRendered, 14);
}

// Uses the plain UiTest fixture, so the list is built from the stage alone, without an SDL surface
// or renderer.
TEST_F(UiTest, DrawListsNeedNoRendererAndCullClippedRows) {
    stage.SetScreenSize(540, 960);
    canvas->Enabled = false;
    BuildGallery(stage);
    stage.FinishFrame();
    DrawList list;
    BuildDrawList(stage, list);
    EXPECT_FALSE(list.batches.empty());
    int rowTexts = 0;
    // Searching backwards from position 0 can match only at the start, so this is a prefix test
    // whose result adds 0 or 1.
    for (const DrawTextRun& run : list.runs) rowTexts += run.text.rfind("Row ", 0) == 0;
    EXPECT_GT(rowTexts, 3);
    EXPECT_LT(rowTexts, 12);  // of 50 rows only those in the viewport are drawn
}

}  // namespace
}  // namespace engine::ui::testing
