#include "engine/ui/text.h"

#include "engine/ui/canvas.h"

namespace engine::ui {

TextLayoutRequest Text::Request(float width, float height, bool bestFit) const {
    TextLayoutRequest request;
    request.text = Value;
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
    const int alignment = static_cast<int>(Alignment);
    request.alignX = alignment % 3;
    request.alignY = alignment / 3;
    request.pixelsPerUnit = GetNode()->GetCanvas()->ScaleFactor();
    return request;
}

const TextLayout& Text::Layout() const {
    const Rect& rect = GetNode()->GetRect();
    TextLayoutRequest request = Request(rect.width, rect.height, ResizeTextForBestFit);
    if (!cacheValid_ || !(request == cachedRequest_)) {
        cache_ = LayOutText(request);
        cachedRequest_ = std::move(request);
        cacheValid_ = true;
    }
    return cache_;
}

float Text::PreferredWidth() const {
    TextLayoutRequest request = Request(0, 0, false);
    request.wrap = false;
    request.truncate = false;
    if (!(request == preferredWidthRequest_)) {
        preferredWidth_ = LayOutText(request).width;
        preferredWidthRequest_ = std::move(request);
    }
    return preferredWidth_;
}

float Text::PreferredHeight() const {
    TextLayoutRequest request = Request(GetNode()->GetRect().width, 0, false);
    request.truncate = false;
    if (!(request == preferredHeightRequest_)) {
        preferredHeight_ = LayOutText(request).height;
        preferredHeightRequest_ = std::move(request);
    }
    return preferredHeight_;
}

float Text::PreferredSize(Axis axis) const {
    return axis == Axis::Horizontal ? PreferredWidth() : PreferredHeight();
}

}  // namespace engine::ui
