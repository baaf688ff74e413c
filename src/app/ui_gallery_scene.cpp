// --ui-gallery: every interface component on one page, to look at the interface layer.
#include "app.h"
#include "engine/ui/gallery/gallery.h"
#include "stage_page.h"

namespace app {

bool StartUiGallery(App& app, std::string&) {
    ShowStagePage(
        app.Loop(), [](engine::ui::Stage& stage) { engine::ui::BuildGallery(stage); },
        SDL_Color{0, 0, 0, 255});
    return true;
}

}  // namespace app
