#pragma once
#include <string>
#include <vector>

#include "engine/ui/graphic.h"
#include "engine/ui/text_layout.h"

namespace engine::ui {

enum class TextAnchor {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight,
};
enum class HorizontalWrapMode { Wrap, Overflow };
enum class VerticalWrapMode { Truncate, Overflow };

// A text in the DejaVu Sans family, after Unity's legacy Text. FontSize is in reference units; glyphs are
// rendered at the physical pixel size, so they stay crisp at any window size. With SupportRichText the
// tags <b>, <i>, <size=N> and <color=#RRGGBB> (or #RRGGBBAA) apply; unknown or unbalanced tags show as
// typed. Invalid UTF-8 is shown as U+FFFD. The layout is cached until something it depends on changes.
class Text : public Graphic {
  public:
    std::string Value;
    int FontSize = 14;
    FontStyle Style = FontStyle::Normal;
    TextAnchor Alignment = TextAnchor::UpperLeft;
    bool SupportRichText = true;
    HorizontalWrapMode HorizontalOverflow = HorizontalWrapMode::Wrap;
    VerticalWrapMode VerticalOverflow = VerticalWrapMode::Truncate;
    // Best fit: the largest whole size in [ResizeTextMinSize, ResizeTextMaxSize] at which the text fits.
    bool ResizeTextForBestFit = false;
    int ResizeTextMinSize = 10;
    int ResizeTextMaxSize = 40;
    float LineSpacing = 1;
    // Shifts the drawn text left by this many units and clips it to the rectangle (input fields scroll
    // long single lines this way).
    float ScrollX = 0;
    bool ClipToRect = false;

    Kind GraphicKind() const override { return Kind::Text; }
    // The laid-out lines for the current rectangle and screen scale (cached).
    const TextLayout& Layout() const;
    // The font size in effect (the best-fit size when best fit is on).
    int ResolvedFontSize() const { return Layout().fontSize; }
    float PreferredSize(Axis axis) const override;
    // Laid-out width of the text without wrapping (reference units).
    float PreferredWidth() const;
    // Height of the text wrapped at the current width.
    float PreferredHeight() const;

  private:
    // Fills `request` in place: a kept request reuses its text's buffer, so checking a text that did not
    // change allocates nothing.
    void FillRequest(TextLayoutRequest& request, float width, float height, bool bestFit) const;
    mutable TextLayout cache_;
    mutable TextLayoutRequest cachedRequest_;
    mutable bool cacheValid_ = false;
    mutable TextLayoutRequest preferredWidthRequest_, preferredHeightRequest_;
    mutable float preferredWidth_ = 0, preferredHeight_ = 0;
    mutable TextLayoutRequest scratch_;  // the request being checked against a cached one
};

}  // namespace engine::ui
