/*
 * Runs the tint fade shared by all graphics and, for images, works out which rectangle the sprite
 * fills and whether a point lands on an opaque enough pixel. CrossFadeColor records a fade, Tick
 * advances it, and DrawColor picks up the result. HitAt tests against DrawingRect, so it follows
 * the aspect-fitted area, and DrawsSliced decides how a point maps back to sprite pixels.
 */
#include "engine/ui/graphic.h"

#include <algorithm>
#include <cmath>

namespace engine::ui {

void Graphic::CrossFadeColor(engine::Color target, float seconds) {
    if (seconds <= 0) {
        tint_ = fadeTo_ = target;
        fadeTime_ = 0;
        return;
    }
    // The fade starts from the tint shown now, so interrupting a running fade causes no jump.
    fadeFrom_ = tint_;
    fadeTo_ = target;
    fadeTime_ = seconds;
    fadeElapsed_ = 0;
}

void Graphic::Tick(double realDt) {
    if (fadeTime_ <= 0) return;
    fadeElapsed_ += static_cast<float>(realDt);
    // Capped at 1 so a long frame cannot overshoot the target; 0.05 s into a 0.2 s fade gives
    // 0.25.
    const float t = std::min(1.0f, fadeElapsed_ / fadeTime_);
    tint_ = {fadeFrom_.r + (fadeTo_.r - fadeFrom_.r) * t, fadeFrom_.g + (fadeTo_.g - fadeFrom_.g) * t,
             fadeFrom_.b + (fadeTo_.b - fadeFrom_.b) * t, fadeFrom_.a + (fadeTo_.a - fadeFrom_.a) * t};
    if (t >= 1) fadeTime_ = 0;
}

void Image::SetSprite(SpritePtr sprite) {
    // A null or borderless sprite puts Type back to Simple, whatever was set before. This has to
    // read the pointer before the move below empties it.
    Type = sprite && !sprite->NineSlice().IsZero() ? ImageType::Sliced : ImageType::Simple;
    Sprite = std::move(sprite);
}

bool Image::DrawsSliced() const {
    return Type == ImageType::Sliced && Sprite && !Sprite->NineSlice().IsZero();
}

Rect Image::DrawingRect() const {
    Rect rect = GetNode()->GetRect();
    if (!PreserveAspect || !Sprite || Type != ImageType::Simple || rect.height <= 0) return rect;
    const float spriteRatio = static_cast<float>(Sprite->Width()) / static_cast<float>(Sprite->Height());
    const float rectRatio = rect.width / rect.height;
    const Vec2 pivot = GetNode()->Pivot;
    // A square sprite in a 200x100 rectangle has ratio 2 > 1: the width becomes 100, and a pivot x
    // of 0.5 moves the left edge by half of the 100 left over.
    if (rectRatio > spriteRatio) {
        const float oldWidth = rect.width;
        rect.width = rect.height * spriteRatio;
        rect.x += (oldWidth - rect.width) * pivot.x;
    } else {
        const float oldHeight = rect.height;
        rect.height = rect.width / spriteRatio;
        rect.y += (oldHeight - rect.height) * pivot.y;
    }
    return rect;
}

namespace {

// Where a point of a sliced rectangle falls in the sprite: corners map one to one, the middle stretches.
float MapSliced(float local, float size, float spriteSize, float borderStart, float borderEnd) {
    // With size 200, a 30 pixel sprite and borders of 10, local 195 maps to 25 and local 100 maps
    // to 15, the middle of the stretched part.
    if (local <= borderStart) return local;
    if (size - local <= borderEnd) return local - (size - spriteSize);
    const float middle = size - borderStart - borderEnd;
    const float t = middle > 0 ? (local - borderStart) / middle : 0;
    return borderStart + t * (spriteSize - borderStart - borderEnd);
}

}  // namespace

bool Image::HitAt(Vec2 local) const {
    if (AlphaHitTestMinimumThreshold <= 0 || !Sprite) return true;
    const Rect rect = DrawingRect();
    if (!rect.Contains(local)) return false;
    const float w = static_cast<float>(Sprite->Width()), h = static_cast<float>(Sprite->Height());
    float px, py;
    if (DrawsSliced()) {
        const Border& b = Sprite->NineSlice();
        px = MapSliced(local.x - rect.x, rect.width, w, b.left, b.right);
        py = MapSliced(local.y - rect.y, rect.height, h, b.bottom, b.top);
    } else {
        px = (local.x - rect.x) / rect.width * w;
        py = (local.y - rect.y) / rect.height * h;
    }
    // Contains accepts the far edges, where px equals the sprite width, so the index is clamped to
    // the last pixel.
    const int x = std::clamp(static_cast<int>(std::floor(px)), 0, Sprite->Width() - 1);
    const int y = std::clamp(static_cast<int>(std::floor(py)), 0, Sprite->Height() - 1);
    return Sprite->AlphaAt(x, y) >= AlphaHitTestMinimumThreshold;
}

float Image::PreferredSize(Axis axis) const {
    if (!Sprite) return 0;
    // One sprite pixel is one reference unit (100 pixels per unit over a canvas of 100 per unit).
    return static_cast<float>(axis == Axis::Horizontal ? Sprite->Width() : Sprite->Height());
}

}  // namespace engine::ui
