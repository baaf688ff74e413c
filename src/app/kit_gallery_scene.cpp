// --kit-gallery: the game's UI kit, every sprite and the effects in flight on one page.
#include "app.h"
#include "presentation/kit_gallery.h"
#include "presentation/palette.h"
#include "presentation/sfx.h"
#include "stage_page.h"

namespace app {

bool StartKitGallery(App& app, std::string&) {
    presentation::Sfx::Init();  // the buttons tick when pressed
    const presentation::Color sea = presentation::Palette::Sea;
    SDL_Color background{static_cast<Uint8>(sea.r * 255), static_cast<Uint8>(sea.g * 255),
                         static_cast<Uint8>(sea.b * 255), 255};
    ShowStagePage(
        app.Loop(), [](engine::ui::Stage& stage) { presentation::BuildKitGallery(stage); }, background);
    return true;
}

}  // namespace app
