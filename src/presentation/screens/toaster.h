#pragma once
#include <string>

#include "engine/routine.h"
#include "engine/ui/graphic.h"
#include "engine/ui/node.h"
#include "engine/ui/text.h"
#include "presentation/palette.h"

namespace presentation {

// The one way to tell the player something: a banner near the top that pops in and stays 2.2 s of
// real time. A newer toast replaces an older one at once and gets its own full time.
class Toaster {
  public:
    static constexpr double ShowSeconds = 2.2;

    // Builds the hidden "Toast" node in `safe`.
    explicit Toaster(engine::ui::Node* safe);
    ~Toaster();
    Toaster(const Toaster&) = delete;

    void Toast(const std::string& message, Color color);

    engine::ui::Node* Node() const { return toast; }
    engine::ui::Text* Text() const { return text; }
    engine::ui::Image* Background() const { return background; }
    bool Showing() const { return toast->ActiveSelf(); }

  private:
    engine::Routine HideLater();

    engine::ui::Node* toast = nullptr;
    engine::ui::Text* text = nullptr;
    engine::ui::Image* background = nullptr;
    engine::RoutineHandle routine;
};

}  // namespace presentation
