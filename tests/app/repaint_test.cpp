// Repainting only what changed draws, frame after frame, exactly what clearing and drawing everything
// draws: the real game through its title, a Shop with its fades and scrolling rows, and a battle with
// marches, captures and toasts.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <thread>

#include "app/game_fixture.h"
#include "engine/video/decoder.h"
#include "intro_generator/intro_scenes.h"
#include "engine/ui/renderer.h"
#include "presentation/palette.h"
#include "presentation/screens/screen_framework.h"

namespace app_test {
namespace {

// One software renderer on a surface of the screen's size, and the interface's renderer on it.
struct Picture {
    SDL_Surface* surface = nullptr;
    SDL_Renderer* sdl = nullptr;
    std::unique_ptr<engine::ui::Renderer> renderer;

    Picture(int width, int height) {
        surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
        sdl = SDL_CreateSoftwareRenderer(surface);
        renderer = std::make_unique<engine::ui::Renderer>(sdl, surface);
    }
    ~Picture() {
        renderer.reset();
        SDL_DestroyRenderer(sdl);
        SDL_FreeSurface(surface);
    }
    const std::uint32_t* Row(int y) const {
        return reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(surface->pixels) +
                                                      static_cast<std::ptrdiff_t>(y) * surface->pitch);
    }
};

class RepaintTest : public GameTest {
  protected:
    static constexpr int kWidth = 360, kHeight = 640;

    void SetUp() override {
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        loop = std::make_unique<engine::FrameLoop>(engine::WindowOptions{"Brakmoor", kWidth, kHeight, true});
        scene = app::GameScene::Start(*loop, storeFile, false);
        const presentation::Color sea = presentation::Palette::Sea;
        clear = {static_cast<Uint8>(sea.r * 255), static_cast<Uint8>(sea.g * 255),
                 static_cast<Uint8>(sea.b * 255), 255};
        kept.renderer->SetClearColor(clear);
        Step(1);
    }

    // Runs frames, painting each both ways, and fails at the first pixel that differs.
    void Step(int frames) {
        for (int i = 0; i < frames && !HasFailure(); ++i) {
            loop->RunFrame();
            Compare();
        }
    }

    void Compare() {
        const engine::ui::Stage& stage = scene->GetStage();
        if (kept.renderer->DrawChanges(stage)) ++repainted;
        ++frames;
        SDL_SetRenderDrawColor(whole.sdl, clear.r, clear.g, clear.b, clear.a);
        SDL_RenderClear(whole.sdl);
        whole.renderer->Draw(stage);
        SDL_RenderFlush(kept.sdl);
        SDL_RenderFlush(whole.sdl);
        for (int y = 0; y < kHeight; ++y) {
            const std::uint32_t *a = kept.Row(y), *b = whole.Row(y);
            if (std::memcmp(a, b, kWidth * 4) == 0) continue;
            int x = 0;
            while (a[x] == b[x]) ++x;
            std::ostringstream damage;
            for (const SDL_Rect& r : kept.renderer->Damage())
                damage << " (" << r.x << "," << r.y << " " << r.w << "x" << r.h << ")";
            FAIL() << "frame " << frames << " (" << phase << "): pixel " << x << "," << y << " is "
                   << std::hex << a[x] << " repainted, " << b[x] << " drawn whole; damage" << damage.str();
        }
    }

    Picture kept{kWidth, kHeight}, whole{kWidth, kHeight};
    SDL_Color clear{};
    int frames = 0, repainted = 0;
    std::string phase = "title";
};

TEST_F(RepaintTest, EveryFrameMatchesAWholeRepaint) {
    Step(60);  // the title's ambient motion

    phase = "Shop opening";
    Tap(Find("Btn_Shop"));
    Compare();
    Step(30);
    ASSERT_TRUE(presentation::ScreenFramework::IsShown(Ui().Shop().GetScreen()));
    phase = "Shop scrolling";
    engine::ui::Node* list = Ui().Shop().List();
    const engine::Vec2 middle = Events().NodeToScreen(list);
    for (int i = 0; i < 8 && !HasFailure(); ++i) {
        Events().Wheel(middle, {0, i < 4 ? -1.0f : 1.0f});
        Step(3);
    }
    // A flick: the rows glide on after the finger lifts.
    Events().PointerDown(0, middle);
    for (int i = 1; i <= 6; ++i) {
        Events().PointerMove(0, {middle.x, middle.y - 40.0f * i});
        Step(1);
    }
    Events().PointerUp(0, {middle.x, middle.y - 240});
    Step(40);
    phase = "Shop closing";
    Tap(Find("Btn_X"));
    Compare();
    Step(30);

    phase = "battle";
    Tap(Find("Btn_PLAY"));
    Compare();
    // The player sends from its strongest sector every few frames: marches, fights and captures.
    for (int round = 0; round < 45 && !HasFailure(); ++round) {
        battle::Sector* strongest = nullptr;
        for (battle::Sector& s : Game().Map.Sectors)
            if (s.Owner == Game().Me && (!strongest || s.Troops > strongest->Troops)) strongest = &s;
        if (strongest && !strongest->Neighbors.empty())
            Game().TapSector(*strongest->Neighbors[static_cast<size_t>(round) % strongest->Neighbors.size()]);
        if (round % 15 == 0) Ui().Toast("A toast over the battle", presentation::Palette::GoldDeep);
        Step(8);
    }
    EXPECT_GT(repainted, 0);
    // Drawn again with nothing changed: nothing to paint, nothing to present.
    EXPECT_FALSE(kept.renderer->DrawChanges(scene->GetStage()));
    EXPECT_TRUE(kept.renderer->Damage().empty());
}

// The intro over the title: every new picture repaints what shows it, and the title under the intro's
// black backdrop, left out of those repaints, still gives not a pixel of difference, through the dip,
// the fade-out and the overlay's end. The clip's size is no whole fraction of the screen's, so a
// picture scaled differently under a repaint's clip would show.
TEST_F(RepaintTest, TheIntroOverTheTitleMatchesAWholeRepaint) {
    const std::string assets = std::getenv("BRAKMOOR_ASSETS");
    std::filesystem::create_directories(folder / "Video");
    for (intro_generator::Scene clip : {intro_generator::Scene::Logo, intro_generator::Scene::Intro}) {
        std::string error;
        ASSERT_TRUE(intro_generator::WriteClip(folder / "Video" / (std::string(intro_generator::ResourceName(clip)) + ".webm"),
                                               {clip, 96, 172, 15, 2}, error))
            << error;
    }
    setenv("BRAKMOOR_ASSETS", folder.Path().c_str(), 1);
    scene = app::GameScene::Start(*loop, storeFile, false, true);
    setenv("BRAKMOOR_ASSETS", assets.c_str(), 1);
    phase = "logo";
    Step(20);
    Events().Tap(engine::Vec2{540, 960});
    phase = "dip";
    Step(30);
    Events().Tap(engine::Vec2{540, 960});
    phase = "fade-out";
    Step(40);
    EXPECT_EQ(scene->GetStage().Canvases().size(), 1u) << "the overlay is gone";
    EXPECT_GT(repainted, 60);
    scene.reset();
    loop.reset();
    while (engine::video::RunningDecoders() > 0) std::this_thread::yield();
}

}  // namespace
}  // namespace app_test
