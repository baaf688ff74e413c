/*
 * One node serves every toast: Toast fills it, pops it in front of its siblings and starts
 * HideLater, which switches it off again. The handle in routine ties each countdown to the message
 * it belongs to.
 */
#include "presentation/screens/toaster.h"

#include "presentation/art.h"
#include "presentation/fx.h"
#include "presentation/ui_kit.h"

namespace presentation {
namespace {
constexpr const char* ToastTextName = "T";
}

Toaster::Toaster(engine::ui::Node* safe) {
    background = UIKit::Image("Toast", safe, Art::Rounded(), Palette::Player, false);
    toast = UIKit::Place(background->GetNode(), {0.5f, 1}, {0, -230}, {940, 100});
    UIKit::SoftShadow(background, 6, 0.2f);
    text = UIKit::Text(ToastTextName, toast, "", 36, {1, 1, 1, 1}, engine::ui::TextAnchor::MiddleCenter, true,
                       true);
    UIKit::Stretch(text->GetNode(), 20, 0, 20, 0);
    toast->SetActive(false);
}

Toaster::~Toaster() {
    // HideLater uses this object's members, so it must not resume after the destructor.
    routine.Stop();
}

void Toaster::Toast(const std::string& message, Color color) {
    // Without this stop, a second toast 1.5 s after the first would vanish with the first one's
    // countdown, after only 0.7 s.
    routine.Stop();
    toast->SetActive(true);
    toast->SetAsLastSibling();
    background->Color = color;
    text->Value = message;
    FX::Pop(toast, 0.7f, 0.3f);
    routine = engine::Routines().Start(HideLater(), "toast");
}

engine::Routine Toaster::HideLater() {
    // Real time: toasts time out while a battle is paused too.
    co_await engine::Seconds(ShowSeconds, engine::TimeBase::Real);
    toast->SetActive(false);
}

}  // namespace presentation
