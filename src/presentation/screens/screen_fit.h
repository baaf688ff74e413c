#pragma once
#include <functional>

#include "engine/ui/node.h"

namespace presentation {

// Makes a screen whole and readable in a landscape window, where the screens' portrait page is shrunk
// to stand in the window's height: the screen's layer spreads over the whole window, and its panel, if
// it names one, is drawn as much larger as the height allows, up to the battle's scale (a panel with a
// scrolling list gets shorter instead, down to its smallest height). On a portrait screen it leaves the
// screen as it was made. Sits on the screen's root.
class ScreenFit : public engine::ui::Behaviour {
  public:
    // Page units kept free above and below a panel.
    static constexpr float Margin = 80;

    // The screen's panel, as tall as it was made, and the height it may shrink to (0: it keeps it).
    engine::ui::Node* Panel = nullptr;
    float PanelHeight = 0;
    float MinPanelHeight = 0;
    // A screen laid out over the whole page (the title) may instead stand its parts side by side in a
    // landscape window: Arrange(true) does that, Arrange(false) undoes it, and WideHeight is how tall
    // the parts then need to be. It is drawn larger too.
    std::function<void(bool wide)> Arrange;
    float WideHeight = 0;

    void Update(double gameDt, double realDt) override;
    // How much larger than on the page the screen is drawn now.
    float Scale() const { return scale; }

  private:
    void Restore();
    float NeededHeight() const;
    float scale = 1;
    bool wide = false;
};

}  // namespace presentation
