#pragma once
#include "engine/ui/stage.h"

namespace presentation {

// A page showing the kit: buttons in every palette colour with and without icons, a panel with an input
// box, every sprite, and effects fired over and over so some are always in flight. Built on a new canvas
// of stage; returns its root. `brakmoor --kit-gallery` shows it.
engine::ui::Node* BuildKitGallery(engine::ui::Stage& stage);

}  // namespace presentation
