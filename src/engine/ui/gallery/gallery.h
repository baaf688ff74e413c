#pragma once
#include "engine/ui/stage.h"

namespace engine::ui {

// A page showing every component of the interface layer: texts in all nine alignments, rich text, best
// fit, wrapping, a sliced panel, buttons in every state, a slider, input fields with placeholders, a
// clipped scrolling list of 50 rows and a half-transparent canvas group. Built on a new canvas of
// `stage`; returns its root. `brakmoor --ui-gallery` shows it; tests and benchmarks use it as a fixture.
Node* BuildGallery(Stage& stage);

}  // namespace engine::ui
