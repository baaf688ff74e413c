#pragma once
#include <SDL.h>

#include <cstdint>
#include <vector>

#include "engine/ui/draw_list.h"

namespace engine::ui {

// Which pixels of the screen may differ between two frames' draw lists.
//
// Every quad gets a fingerprint of everything that decides its pixels (its corners, colours and texture
// coordinates, its sprite or text run, its clip and blending) and the pixel box it can touch. Matching
// the two frames' quads in order leaves the quads that came, went or changed; a pixel outside all their
// boxes is covered by the same quads in the same order in both frames, so it keeps its colour. Those
// boxes are gathered on a grid of tiles and handed out as a few rectangles, rows of dirty tiles merged
// with the rows below them.
class DamageTracker {
  public:
    struct QuadRecord {
        std::uint64_t key = 0;
        SDL_Rect bounds{};  // empty: the quad touches no pixel
    };

    // Compares `list` with the list of the previous call (at the same screen size) and returns the
    // rectangles to repaint; empty when nothing changed. `everything` damages the whole screen.
    const std::vector<SDL_Rect>& Update(const DrawList& list, int width, int height, bool everything);

    // This frame's quads in draw-list order, and the box of each batch's quads.
    const std::vector<QuadRecord>& Quads() const { return current_; }
    const std::vector<SDL_Rect>& BatchBounds() const { return batchBounds_; }
    const std::vector<SDL_Rect>& Rectangles() const { return rects_; }

  private:
    // A chained hash index of a frame's quad keys; chains run in ascending quad order.
    struct Index {
        std::vector<int> heads, next;
        void Build(const std::vector<QuadRecord>& quads);
        // The first quad at or after `from` with this key, or -1.
        int Find(const std::vector<QuadRecord>& quads, std::uint64_t key, int from) const;
    };

    void Record(const DrawList& list, int width, int height);
    void Diff();
    void Damage(const SDL_Rect& r);
    void CollectRectangles();

    static constexpr int kTile = 16;
    std::vector<QuadRecord> previous_, current_;
    std::vector<SDL_Rect> batchBounds_;
    Index previousIndex_, currentIndex_;
    int width_ = 0, height_ = 0, columns_ = 0, rows_ = 0;
    std::vector<std::uint8_t> dirty_;  // one per tile, row-major
    std::vector<SDL_Rect> rects_;
};

}  // namespace engine::ui
