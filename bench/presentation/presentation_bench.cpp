// Drawing every sprite of the game from nothing, as a cold sprite cache does on the first frames that
// show them, and synthesising every tone, as start-up does.
#include <benchmark/benchmark.h>

#include <initializer_list>

#include "presentation/sfx.h"
#include "presentation/sprite_recipes.h"

namespace {

// One iteration draws the whole recipe list and converts each drawing to a sprite with its border,
// so the reported time is for the full set.
void DrawEverySprite(benchmark::State& state) {
    for (auto _ : state) {
        for (const presentation::SpriteRecipe* recipe : presentation::SpriteRecipes()) {
            auto sprite = recipe->draw().ToSprite(recipe->border);
            benchmark::DoNotOptimize(sprite.get());
        }
    }
}
BENCHMARK(DrawEverySprite)->Unit(benchmark::kMillisecond);

void SynthesiseEveryTone(benchmark::State& state) {
    // The list member only refers to its notes. They live as long as the array below because it is
    // brace-initialised in place; a copied Tone would not carry them along.
    struct Tone {
        std::initializer_list<float> notes;
        float length, amp;
    };
    const Tone tones[] = {
        {{880}, 0.05f, 0.4f},          {{520, 780}, 0.12f, 0.35f},  {{660, 880, 1320}, 0.22f, 0.4f},
        {{440, 330}, 0.25f, 0.35f},    {{1200, 1600}, 0.12f, 0.3f}, {{523, 659, 784, 1046}, 0.6f, 0.4f},
        {{300, 300, 450}, 0.2f, 0.35f}};
    for (auto _ : state) {
        for (const Tone& tone : tones) {
            auto samples = presentation::Sfx::ToneSamples(
                std::span<const float>(tone.notes.begin(), tone.notes.size()), tone.length, tone.amp);
            benchmark::DoNotOptimize(samples.data());
        }
    }
}
BENCHMARK(SynthesiseEveryTone)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {
// Times a recipe's drawing alone, without the ToSprite step that DrawEverySprite includes.
void DrawOneSprite(benchmark::State& state) {
    const presentation::SpriteRecipe* recipe =
        presentation::SpriteRecipes()[static_cast<size_t>(state.range(0))];
    // The label puts the recipe's key beside a result otherwise known only by its index.
    state.SetLabel(std::string(recipe->key));
    for (auto _ : state) {
        auto canvas = recipe->draw();
        benchmark::DoNotOptimize(canvas.px.data());
    }
}
// Both ends count, giving 21 runs, so the recipe list must hold at least 21 entries.
BENCHMARK(DrawOneSprite)->DenseRange(0, 20)->Unit(benchmark::kMicrosecond);
}  // namespace
