#pragma once
#include <functional>
#include <string>

#include "battle/outcome.h"
#include "battle/sector.h"
#include "engine/vec2.h"
#include "presentation/palette.h"
#include "presentation/sfx.h"

namespace presentation {

// The looks and sounds of what happens in a battle: each outcome the battle reports becomes its
// effects and its sound, played at once. Attack sounds are throttled in real time, so a volley of
// sends is heard as a few shots.
class BattleEffects {
  public:
    // Where the effects go: the island's view, or a recording in tests. Positions are map units on
    // the effects layer.
    class Output {
      public:
        virtual ~Output() = default;
        virtual void FloatText(engine::Vec2 pos, const std::string& text, Color color, int size) = 0;
        virtual void Burst(engine::Vec2 pos, Color color, int count, float spread) = 0;
        virtual void Shockwave(engine::Vec2 pos, Color color, float size) = 0;
        virtual void Pop(const battle::Sector& sector, float from, float duration) = 0;
        virtual void PlaySound(Sfx::Kind kind, float volume) = 0;
    };

    // Real seconds between two attack sounds of the other sides, and of the player's own.
    static constexpr double TheirAttackGap = 0.25;
    static constexpr double MyAttackGap = 0.12;

    // `realTime`: the clock attack sounds are throttled on; by default the process's real time.
    explicit BattleEffects(Output& output, std::function<double()> realTime = {});

    void Show(const battle::Outcome& outcome);

  private:
    void Captured(const battle::Outcome& outcome);
    void Held(const battle::Outcome& outcome);
    void Attacked(const battle::Outcome& outcome);

    Output& output;
    std::function<double()> realTime;
    double lastMyAttack = -1;
    double lastTheirAttack = -1;
};

}  // namespace presentation
