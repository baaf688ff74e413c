#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/ui/ui.h"

namespace engine::ui::testing {

// A stage of 1080 x 1920 pixels, so canvas units are pixels (scale 1), with one canvas.
class UiTest : public ::testing::Test {
  protected:
    UiTest() {
        stage.SetScreenSize(1080, 1920);
        canvas = stage.AddCanvas("Main");
        root = canvas->Root();
    }

    // A node placed by its lower-left corner in canvas units.
    Node* Box(Node* parent, const char* name, float x, float y, float w, float h) {
        Node* node = parent->AddChild(name);
        node->AnchorMin = node->AnchorMax = {0, 0};
        node->Pivot = {0, 0};
        node->AnchoredPosition = {x, y};
        node->SizeDelta = {w, h};
        return node;
    }

    Image* ImageBox(Node* parent, const char* name, float x, float y, float w, float h) {
        return Box(parent, name, x, y, w, h)->AddComponent<Image>();
    }

    Node* Hit(float x, float y) {
        stage.Layout();
        return stage.Events().Raycast({x, y});
    }

    void Frames(int n, double dt = 1.0 / 60) {
        for (int i = 0; i < n; ++i) {
            stage.Update(dt, dt);
            stage.FinishFrame();
        }
    }

    Stage stage;
    Canvas* canvas = nullptr;
    Node* root = nullptr;
};

// A sprite of one colour per pixel from a function of (x, y), y from the bottom.
template <class F>
SpritePtr MakeSprite(int w, int h, F colourAt, Border border = {}) {
    std::vector<std::uint8_t> rgba;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const Color c = colourAt(x, y);
            for (float v : {c.r, c.g, c.b, c.a}) rgba.push_back(static_cast<std::uint8_t>(v * 255));
        }
    return Sprite::Create(w, h, rgba, border);
}

}  // namespace engine::ui::testing
