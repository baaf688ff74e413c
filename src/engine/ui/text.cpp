/*
 * Builds layout requests from the component's fields and lays text out again only when a request
 * differs from the kept one. Layout and the two preferred sizes share one scratch request: each
 * fills it, compares it with its own key and, on a miss, swaps the two. The node must be on a
 * canvas, whose scale is part of every request.
 */
#include "engine/ui/text.h"

#include "engine/ui/canvas.h"

namespace engine::ui {

void Text::FillRequest(TextLayoutRequest& request, float width, float height, bool bestFit) const {
    request.text.assign(Value);
    request.fontSize = FontSize;
    request.style = Style;
    request.richText = SupportRichText;
    request.wrap = HorizontalOverflow == HorizontalWrapMode::Wrap;
    request.truncate = VerticalOverflow == VerticalWrapMode::Truncate;
    request.bestFit = bestFit;
    request.minSize = ResizeTextMinSize;
    request.maxSize = ResizeTextMaxSize;
    request.lineSpacing = LineSpacing;
    request.width = width;
    request.height = height;
    // TextAnchor runs row by row: MiddleRight is 5, giving alignX 2 and alignY 1. Reordering the
    // enum would break this.
    const int alignment = static_cast<int>(Alignment);
    request.alignX = alignment % 3;
    request.alignY = alignment / 3;
    request.pixelsPerUnit = GetNode()->GetCanvas()->ScaleFactor();
}

const TextLayout& Text::Layout() const {
    const Rect& rect = GetNode()->GetRect();
    FillRequest(scratch_, rect.width, rect.height, ResizeTextForBestFit);
    if (!cacheValid_ || !(scratch_ == cachedRequest_)) {
        cache_ = LayOutText(scratch_);
        std::swap(cachedRequest_, scratch_);
        cacheValid_ = true;
    }
    return cache_;
}

float Text::PreferredWidth() const {
    FillRequest(scratch_, 0, 0, false);
    scratch_.wrap = false;
    scratch_.truncate = false;
    // No validity flag is needed: a default request wraps and this one does not, so the first call
    // misses.
    if (!(scratch_ == preferredWidthRequest_)) {
        preferredWidth_ = LayOutText(scratch_).width;
        std::swap(preferredWidthRequest_, scratch_);
    }
    return preferredWidth_;
}

float Text::PreferredHeight() const {
    FillRequest(scratch_, GetNode()->GetRect().width, 0, false);
    scratch_.truncate = false;
    if (!(scratch_ == preferredHeightRequest_)) {
        preferredHeight_ = LayOutText(scratch_).height;
        std::swap(preferredHeightRequest_, scratch_);
    }
    return preferredHeight_;
}

float Text::PreferredSize(Axis axis) const {
    return axis == Axis::Horizontal ? PreferredWidth() : PreferredHeight();
}

}  // namespace engine::ui
