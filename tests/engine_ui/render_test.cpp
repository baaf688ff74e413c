#include <gtest/gtest.h>

#include <SDL.h>

#include <cstring>
#include <memory>

#include "engine/ui/draw_list.h"
#include "engine/ui/gallery.h"
#include "engine/ui/renderer.h"
#include "ui_fixture.h"

namespace engine::ui::testing {
namespace {

// Draws into a software renderer on a surface: no window, no display.
class RenderTest : public UiTest {
  protected:
    RenderTest() {
        stage.SetScreenSize(kWidth, kHeight);
        canvas->ReferenceResolution = {kWidth, kHeight};
        surface = SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, SDL_PIXELFORMAT_ARGB8888);
        sdl = SDL_CreateSoftwareRenderer(surface);
        renderer = std::make_unique<Renderer>(sdl);
    }
    ~RenderTest() override {
        renderer.reset();
        SDL_DestroyRenderer(sdl);
        SDL_FreeSurface(surface);
    }
    void Draw() {
        stage.FinishFrame();
        SDL_SetRenderDrawColor(sdl, 0, 0, 0, 255);
        SDL_RenderClear(sdl);
        renderer->Draw(stage);
    }
    // The pixel at canvas point (x, y), y up.
    SDL_Color Pixel(int x, int y) const {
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
    ASSERT_EQ(image->Type, Image::ImageType::Sliced);
    Draw();
    EXPECT_GT(Pixel(100, 50).r, 200);  // a corner pixel stays a corner pixel
    EXPECT_GT(Pixel(299, 249).r, 200);
    EXPECT_GT(Pixel(110, 51).g, 200);   // the bottom edge stretches
    EXPECT_GT(Pixel(200, 150).g, 200);  // the centre stretches
    image->Type = Image::ImageType::Simple;
    Draw();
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
    const SDL_Color below = Pixel(160, 90);
    EXPECT_EQ(below.r, 255);
    EXPECT_EQ(below.g, 0);
}

TEST_F(RenderTest, UnchangedFramesRenderNoGlyph) {
    stage.SetScreenSize(540, 960);
    canvas->Enabled = false;
    Node* gallery = BuildGallery(stage);
    Draw();
    EXPECT_GT(renderer->LastFrame().glyphsRendered, 100);
    for (int i = 0; i < 3; ++i) {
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
    EXPECT_EQ(renderer->LastFrame().glyphsRendered, 14);
}

TEST_F(UiTest, DrawListsNeedNoRendererAndCullClippedRows) {
    stage.SetScreenSize(540, 960);
    canvas->Enabled = false;
    BuildGallery(stage);
    stage.FinishFrame();
    DrawList list;
    BuildDrawList(stage, list);
    EXPECT_FALSE(list.batches.empty());
    int rowTexts = 0;
    for (const DrawTextRun& run : list.runs) rowTexts += run.text.rfind("Row ", 0) == 0;
    EXPECT_GT(rowTexts, 3);
    EXPECT_LT(rowTexts, 12);  // of 50 rows only those in the viewport are drawn
}

}  // namespace
}  // namespace engine::ui::testing
