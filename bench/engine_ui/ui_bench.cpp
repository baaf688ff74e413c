// The interface layer's frame costs: layout and draw-list building for a big tree, and a whole gallery
// frame through SDL's software renderer at the default window size.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "engine/ui/draw_list.h"
#include "engine/ui/gallery/gallery.h"
#include "engine/ui/renderer.h"
#include "engine/ui/ui.h"

namespace engine::ui {
namespace {

SpritePtr Square(Border border) {
    std::vector<std::uint8_t> rgba(64 * 64 * 4, 255);
    return Sprite::Create(64, 64, rgba, border);
}

// 100 list rows of 10 nodes each (a sliced row with a shadow, a title, eight plain icons) in a vertical
// layout fitted to its content: 1,000 nodes.
void BuildThousandNodes(Stage& stage) {
    Node* list = stage.AddCanvas("Bench")->Root()->AddChild("List");
    list->AnchorMin = {0, 1};
    list->AnchorMax = {1, 1};
    list->Pivot = {0.5f, 1};
    auto* group = list->AddComponent<VerticalLayoutGroup>();
    group->Spacing = 14;
    group->ChildControlHeight = group->ChildForceExpandHeight = false;
    list->AddComponent<ContentSizeFitter>()->VerticalFit = ContentSizeFitter::FitMode::PreferredSize;
    const SpritePtr rounded = Square({22, 22, 22, 22});
    const SpritePtr iconSprite = Square({});
    for (int i = 0; i < 100; ++i) {
        Node* row = list->AddChild("Row");
        row->SizeDelta = {0, 170};
        row->AddComponent<Image>()->SetSprite(rounded);
        row->AddComponent<Shadow>();
        Node* title = row->AddChild("T");
        title->AnchorMin = {0, 0};
        title->AnchorMax = {1, 1};
        title->SizeDelta = {-300, -40};
        auto* text = title->AddComponent<Text>();
        text->Value = "Row " + std::to_string(i) + " with a title";
        text->FontSize = 36;
        for (int k = 0; k < 8; ++k) {
            Node* icon = row->AddChild("Icon");
            icon->AnchorMin = icon->AnchorMax = {0, 0.5f};
            icon->AnchoredPosition = {70.0f + 100 * k, 0};
            icon->SizeDelta = {64, 64};
            icon->AddComponent<Image>()->SetSprite(iconSprite);
        }
    }
}

void BM_LayoutAndDrawList1000Nodes(benchmark::State& state) {
    Stage stage;
    stage.SetScreenSize(540, 960);
    BuildThousandNodes(stage);
    DrawList list;
    stage.Layout();
    BuildDrawList(stage, list);  // first text layouts happen here, outside the timing
    for (auto _ : state) {
        stage.Layout();
        BuildDrawList(stage, list);
        benchmark::DoNotOptimize(list.vertices.data());
    }
    state.counters["batches"] = static_cast<double>(list.batches.size());
}
BENCHMARK(BM_LayoutAndDrawList1000Nodes)->Unit(benchmark::kMillisecond);

// One whole frame of the gallery (update, layout, clear, draw) in software at 540 x 960. The counter
// "glyphs_per_frame" counts the characters rendered by SDL2_ttf per frame: 0 when nothing changed.
void BM_GallerySoftwareFrame540x960(benchmark::State& state) {
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 540, 960, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* sdl = SDL_CreateSoftwareRenderer(surface);
    {
        Stage stage;
        stage.SetScreenSize(540, 960);
        BuildGallery(stage);
        Renderer renderer(sdl, surface);
        auto frame = [&] {
            stage.Update(1.0 / 60, 1.0 / 60);
            stage.FinishFrame();
            SDL_SetRenderDrawColor(sdl, 0, 0, 0, 255);
            SDL_RenderClear(sdl);
            renderer.Draw(stage);
        };
        frame();  // the first frame makes the textures
        long glyphs = 0;
        for (auto _ : state) {
            frame();
            glyphs += renderer.LastFrame().glyphsRendered;
        }
        state.counters["glyphs_per_frame"] =
            benchmark::Counter(static_cast<double>(glyphs) / state.iterations());
        state.counters["batches"] = renderer.LastFrame().batches;
    }
    SDL_DestroyRenderer(sdl);
    SDL_FreeSurface(surface);
}
BENCHMARK(BM_GallerySoftwareFrame540x960)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace engine::ui
