/*
 * Flattens the node trees of the enabled canvases into one list of vertices, indices and batches
 * in painting order. Visit() walks depth first and hands the inherited alpha and clip down; each
 * graphic it shows puts quads into a scratch list, effects add copies behind them, and Flush()
 * appends the result, joining neighbours that share source and clip. Nodes live in pixels with y
 * up, while the quads hold SDL positions with y down, so the flip happens once, as a quad is made.
 * Batches refer to sprites and streams by plain pointer, and the list keeps shared references
 * beside them until Clear().
 */
#include "engine/ui/draw_list.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "engine/ui/effects.h"
#include "engine/ui/font.h"
#include "engine/ui/graphic.h"
#include "engine/ui/input_field.h"
#include "engine/ui/stage.h"
#include "engine/ui/text.h"

namespace engine::ui {

void DrawList::Clear() {
    vertices.clear();
    indices.clear();
    batches.clear();
    // The strings are set aside before the runs go, so AddRun() can reuse their buffers in the
    // next frame.
    for (DrawTextRun& run : runs) spareTexts_.push_back(std::move(run.text));
    runs.clear();
    sprites.clear();
    streams.clear();
}

// Returns an index and not a reference, because a later run may move the earlier ones. For the
// same reason `text` must not point into a run of this list.
int DrawList::AddRun(std::string_view text, FontStyle style, int pixelSize, SDL_Color color) {
    DrawTextRun& run = runs.emplace_back();
    if (!spareTexts_.empty()) {
        run.text = std::move(spareTexts_.back());
        spareTexts_.pop_back();
    }
    run.text.assign(text);
    run.style = style;
    run.pixelSize = pixelSize;
    run.color = color;
    return static_cast<int>(runs.size()) - 1;
}

// Looks at vertex alpha alone, not at the transparency of a texture. A batch without vertices
// counts as opaque.
bool DrawList::Opaque(const DrawBatch& batch) const {
    for (int i = 0; i < batch.vertexCount; ++i)
        if (vertices[static_cast<size_t>(batch.firstVertex + i)].color.a != 255) return false;
    return true;
}

namespace {

// Corners go top left, top right, bottom right, bottom left, already in SDL screen pixels. Snap()
// and the index orders in Flush() depend on that order.
struct Quad {
    DrawSource source;
    SDL_Vertex v[4];
};

SDL_Color ToSdl(Color c) {
    // Adding 0.5 before the cut rounds to the nearest step: 0.5 becomes 128 and 1 becomes 255. The
    // clamp comes first, since a value outside 0..1 would not fit the byte.
    auto channel = [](float f) { return static_cast<Uint8>(std::clamp(f, 0.0f, 1.0f) * 255.0f + 0.5f); };
    return {channel(c.r), channel(c.g), channel(c.b), channel(c.a)};
}

// Holds one pass over a stage. The scratch lists are shared by all builders of a thread, so two
// passes on the same thread must not be interleaved.
class Builder {
  public:
    Builder(const Stage& stage, DrawList& list)
        : list_(list), screenHeight_(static_cast<float>(stage.ScreenHeight())) {}

    // Alpha and clip are passed by value, so what a node changes reaches its descendants but not
    // its siblings.
    void Visit(const Node* node, float alpha, std::optional<SDL_Rect> clip) {
        if (!node->ActiveSelf() || node->MarkedForDestroy()) return;
        const unsigned roles = node->Roles();
        // Groups multiply: 0.5 inside 0.5 gives 0.25. One that ignores its parents starts again
        // from its own alpha.
        if (roles & kRoleCanvasGroup)
            if (auto* group = node->GetComponent<CanvasGroup>(); group && group->Enabled)
                alpha = group->IgnoreParentGroups ? group->Alpha : alpha * group->Alpha;
        if (alpha <= 0) return;
        if (roles & kRoleClip)
            if (auto* mask = node->GetComponent<RectMask2D>(); mask && mask->Enabled) {
                // Nested masks can only narrow the clip; once it is empty, nothing below can show
                // and the subtree is skipped.
                clip = Intersect(clip, ToSdlRect(node->ScreenBounds()));
                if (clip->w <= 0 || clip->h <= 0) return;
            }
        // A graphic outside the clip is left out alone. Its children are still visited, as they
        // may lie outside their parent's rectangle.
        if (Graphic* graphic = node->GetGraphic(); graphic && graphic->Enabled && Visible(node, clip))
            EmitGraphic(*graphic, alpha, clip);
        for (int i = 0; i < node->ChildCount(); ++i) Visit(node->Child(i), alpha, clip);
    }

  private:
    // Flips y and widens to whole pixels, so partly covered ones stay inside. On a screen 100
    // high, y 10.5 with height 20 spans 69.5 to 89.5 from the top and becomes 69 to 90.
    SDL_Rect ToSdlRect(const Rect& r) const {
        const int x0 = static_cast<int>(std::floor(r.x)), x1 = static_cast<int>(std::ceil(r.x + r.width));
        const int y0 = static_cast<int>(std::floor(screenHeight_ - r.y - r.height));
        const int y1 = static_cast<int>(std::ceil(screenHeight_ - r.y));
        return {x0, y0, x1 - x0, y1 - y0};
    }

    static SDL_Rect Intersect(const std::optional<SDL_Rect>& a, const SDL_Rect& b) {
        if (!a) return b;
        SDL_Rect out{};
        // Without overlap the result is a plain zero rectangle, which Visit() recognises by its
        // size.
        if (!SDL_IntersectRect(&*a, &b, &out)) return {0, 0, 0, 0};
        return out;
    }

    bool Visible(const Node* node, const std::optional<SDL_Rect>& clip) const {
        if (!clip) return true;
        const SDL_Rect bounds = ToSdlRect(node->ScreenBounds());
        return SDL_HasIntersection(&bounds, &*clip);
    }

    SDL_Vertex Vertex(const Affine& world, Vec2 local, SDL_Color color, float u, float v) const {
        const Vec2 p = world.Apply(local);
        return {{p.x, screenHeight_ - p.y}, color, {u, v}};
    }

    // Takes a rectangle in the node's own space. (u0, v0) belongs to its top left corner and (u1,
    // v1) to its bottom right, so v grows downwards although local y grows upwards.
    void AddQuad(const Affine& world, DrawSource source, Rect r, SDL_Color color, float u0, float v0,
                 float u1, float v1) {
        Quad q{source, {}};
        q.v[0] = Vertex(world, {r.x, r.y + r.height}, color, u0, v0);
        q.v[1] = Vertex(world, {r.x + r.width, r.y + r.height}, color, u1, v0);
        q.v[2] = Vertex(world, {r.x + r.width, r.y}, color, u1, v1);
        q.v[3] = Vertex(world, {r.x, r.y}, color, u0, v1);
        quads_.push_back(q);
    }

    // The order matters: effects copy the quads that are waiting in the scratch list, so they run
    // after the graphic has emitted and before Flush() empties it.
    void EmitGraphic(const Graphic& graphic, float alpha, const std::optional<SDL_Rect>& clip) {
        quads_.clear();
        Color color = graphic.DrawColor();
        color.a *= alpha;
        if (color.a <= 0) return;
        const Node* node = graphic.GetNode();
        std::optional<SDL_Rect> own = clip;
        const bool isText = graphic.GraphicKind() == Graphic::Kind::Text;
        if (isText) {
            const auto& text = static_cast<const Text&>(graphic);
            EmitText(text, color);
            // The narrower clip holds for the text, its effects and its caret, but not for child
            // nodes.
            if (text.ClipToRect) own = Intersect(clip, ToSdlRect(node->ScreenBounds()));
        } else if (graphic.GraphicKind() == Graphic::Kind::RawImage) {
            EmitRawImage(static_cast<const RawImage&>(graphic), color);
        } else {
            EmitImage(static_cast<const Image&>(graphic), color);
        }
        if (node->Roles() & kRoleEffect) ApplyEffects(*node, color.a);
        Flush(own);
        // Flushed after the text, so the caret and selection are painted over it.
        if (isText && node->Parent() && (node->Parent()->Roles() & kRoleTextInput))
            EmitEditing(static_cast<const Text&>(graphic), alpha, own);
    }

    void EmitImage(const Image& image, Color color) {
        const Affine& world = image.GetNode()->LocalToWorld();
        const SDL_Color c = ToSdl(color);
        const Sprite* sprite = image.Sprite.get();
        if (!sprite) {
            // An empty source means a plain fill in the vertex colour.
            AddQuad(world, {}, image.GetNode()->GetRect(), c, 0, 0, 1, 1);
            return;
        }
        // Comparing with the last entry is enough to keep a row of equal images from growing the
        // list; a sprite may still appear again further on.
        if (list_.sprites.empty() || list_.sprites.back() != image.Sprite)
            list_.sprites.push_back(image.Sprite);
        const DrawSource source{DrawSource::Kind::Sprite, sprite};
        const Rect r = image.DrawingRect();
        const std::optional<Color>& centre = sprite->UniformCentre();
        if (!image.DrawsSliced()) {
            // Without a border the centre is the whole sprite.
            if (centre && sprite->NineSlice().IsZero())
                AddQuad(world, {}, r, ToSdl(color * *centre), 0, 0, 1, 1);
            else
                AddQuad(world, source, r, c, 0, 0, 1, 1);
            return;
        }
        const float w = static_cast<float>(sprite->Width()), h = static_cast<float>(sprite->Height());
        Border b = sprite->NineSlice();
        // A rectangle smaller than its borders shrinks them in proportion.
        if (b.left + b.right > r.width && b.left + b.right > 0) {
            // Borders of 30 and 10 in a width of 20 give k = 0.5, so they become 15 and 5. The
            // middle column is then empty and the loop below skips it.
            const float k = r.width / (b.left + b.right);
            b.left *= k;
            b.right *= k;
        }
        if (b.bottom + b.top > r.height && b.bottom + b.top > 0) {
            const float k = r.height / (b.bottom + b.top);
            b.bottom *= k;
            b.top *= k;
        }
        // Texture coordinates need the sprite's own borders; `b` may have been shrunk to fit the
        // rectangle.
        const Border& sb = sprite->NineSlice();
        float xs[4] = {r.x, r.x + b.left, r.x + r.width - b.right, r.x + r.width};
        float ys[4] = {r.y, r.y + b.bottom, r.y + r.height - b.top, r.y + r.height};
        // Without rotation the slice lines go to whole pixels, so translucent panels show no seams.
        if (world.b == 0 && world.c == 0 && world.a != 0 && world.d != 0)
            for (int k = 0; k < 4; ++k) {
                // Goes to the screen, rounds there and comes back: with scale 2 and offset 1, 10.3
                // maps to 21.6, rounds to 22 and returns as 10.5. Neighbouring cells share the
                // line, so they still meet exactly.
                xs[k] = (std::round(world.a * xs[k] + world.tx) - world.tx) / world.a;
                ys[k] = (std::round(world.d * ys[k] + world.ty) - world.ty) / world.d;
            }
        // A left border of 16 in a sprite 64 wide ends at u = 0.25, and a right one of 16 starts
        // at 0.75.
        const float us[4] = {0, sb.left / w, 1 - sb.right / w, 1};
        // Texture rows run top first (flipped on upload): v = 1 at the sprite's bottom.
        const float vs[4] = {1, 1 - sb.bottom / h, sb.top / h, 0};
        for (int j = 0; j < 3; ++j)
            for (int i = 0; i < 3; ++i) {
                const Rect cell{xs[i], ys[j], xs[i + 1] - xs[i], ys[j + 1] - ys[j]};
                if (cell.width <= 0 || cell.height <= 0) continue;
                // The middle cell is the only one that can do without the texture; the border
                // cells keep the sprite.
                if (i == 1 && j == 1 && centre)
                    AddQuad(world, {}, cell, ToSdl(color * *centre), 0, 0, 1, 1);
                else
                    AddQuad(world, source, cell, c, us[i], vs[j + 1], us[i + 1], vs[j]);
            }
    }

    void EmitRawImage(const RawImage& image, Color color) {
        if (!image.Texture) return;
        list_.streams.push_back(image.Texture);
        DrawSource source{DrawSource::Kind::Stream};
        source.stream = image.Texture.get();
        AddQuad(image.GetNode()->LocalToWorld(), source, image.GetNode()->GetRect(), ToSdl(color), 0, 0, 1, 1);
    }

    void EmitText(const Text& text, Color color) {
        const Node* node = text.GetNode();
        const TextLayout& layout = text.Layout();
        const Rect& rect = node->GetRect();
        const Affine& world = node->LocalToWorld();
        for (const TextRun& run : layout.runs) {
            Color runColor = color;
            // The run's colour replaces the text's, but its alpha is multiplied, so markup fades
            // with the text and its groups.
            if (run.hasColor) runColor = {run.color.r, run.color.g, run.color.b, run.color.a * color.a};

            // The run carries the colour at full alpha and the white vertices carry the
            // transparency. A fading text thus asks for the same run in every frame.
            SDL_Color baked = ToSdl(runColor);
            const Uint8 alpha = baked.a;
            baked.a = 255;
            const int index = list_.AddRun(run.text, run.style, run.pixelSize, baked);
            // Layout counts y down from the top edge, the rectangle counts it up from the bottom.
            // In a rectangle 100 high, a run at 10 with height 20 spans 70 to 90. ScrollX shifts
            // the text to the left.
            const Rect local{rect.x - text.ScrollX + run.x, rect.y + rect.height - run.y - run.height,
                             run.width, run.height};
            AddQuad(world, {DrawSource::Kind::TextRun, nullptr, index}, local, {255, 255, 255, alpha}, 0, 0,
                    1, 1);
            Snap(quads_.back());
        }
    }

    // Glyph textures land on whole pixels, or they blur; unrotated, each corner does, so the software
    // renderer copies the run without scaling it.
    static void Snap(Quad& q) {
        // A level top edge and an upright left edge are enough to tell that the quad is not
        // rotated.
        const bool axisAligned =
            q.v[0].position.y == q.v[1].position.y && q.v[0].position.x == q.v[3].position.x;
        // A rotated quad moves as a whole by the rounding of its top left corner, which keeps its
        // shape.
        const float dx = std::round(q.v[0].position.x) - q.v[0].position.x;
        const float dy = std::round(q.v[0].position.y) - q.v[0].position.y;
        for (SDL_Vertex& v : q.v) {
            v.position.x = axisAligned ? std::round(v.position.x) : v.position.x + dx;
            v.position.y = axisAligned ? std::round(v.position.y) : v.position.y + dy;
        }
    }

    // Effects apply in component order, and each copies all that the list holds by then, including
    // copies from earlier effects. One quad with an effect of 4 copies makes 5 quads; a following
    // effect of 1 copy makes 10.
    void ApplyEffects(const Node& node, float graphicAlpha) {
        const Affine& world = node.LocalToWorld();
        for (const auto& component : node.Components()) {
            auto* effect = dynamic_cast<const Shadow*>(component.get());
            if (!effect || !effect->Enabled) continue;
            Color ec = effect->EffectColor;
            // With this flag a shadow fades along with its graphic; otherwise it keeps its own
            // alpha.
            if (effect->UseGraphicAlpha) ec.a *= graphicAlpha;
            const SDL_Color c = ToSdl(ec);
            copies_.clear();
            for (int k = 0; k < effect->CopyCount(); ++k) {
                const Vec2 d = effect->CopyOffset(k);
                // The offset in screen pixels (y down), through the node's scale and rotation.
                const float dx = world.a * d.x + world.c * d.y, dy = -(world.b * d.x + world.d * d.y);
                for (Quad q : quads_) {
                    SDL_Color vertexColor = c;
                    if (q.source.kind == DrawSource::Kind::TextRun) {
                        const DrawTextRun& run = list_.runs[static_cast<size_t>(q.source.run)];
                        // A copy of the text first: adding a run may move the one it copies.
                        shadowText_.assign(run.text);
                        const FontStyle style = run.style;
                        const int pixelSize = run.pixelSize;
                        vertexColor = {255, 255, 255, c.a};
                        // The colour is part of a run, so a copy in the effect's colour needs a
                        // run of its own. Quads with other sources are tinted through their
                        // vertices.
                        q.source.run = list_.AddRun(shadowText_, style, pixelSize, {c.r, c.g, c.b, 255});
                    }
                    for (SDL_Vertex& v : q.v) {
                        v.position.x += dx;
                        v.position.y += dy;
                        v.color = vertexColor;
                    }
                    copies_.push_back(q);
                }
            }
            // Put in front of the list, the copies are painted first and lie behind the graphic.
            quads_.insert(quads_.begin(), copies_.begin(), copies_.end());
        }
    }

    // The caret and the selection of the input field that edits this text.
    void EmitEditing(const Text& text, float alpha, const std::optional<SDL_Rect>& clip) {
        const Node* parent = text.GetNode()->Parent();
        const InputField* field = parent ? parent->GetComponent<InputField>() : nullptr;
        // A field may have other texts below it; only the one it edits shows the caret.
        if (!field || field->TextComponent != &text || !field->IsFocused()) return;
        const Rect& rect = text.GetNode()->GetRect();
        const Affine& world = text.GetNode()->LocalToWorld();
        // The line is centred in the rectangle: font size 40 gives a height of 48, which in a
        // rectangle 100 high starts 26 above the bottom.
        const float lineHeight = static_cast<float>(text.ResolvedFontSize()) * 1.2f;
        const float y = rect.y + (rect.height - lineHeight) * 0.5f;
        const int caret = field->CaretPosition(), anchor = field->SelectionAnchor();
        quads_.clear();
        // Caret and anchor apart mean a selection, which is drawn instead of the caret. The anchor
        // can lie on either side, hence min and max.
        if (caret != anchor) {
            const float x0 = field->CaretX(std::min(caret, anchor)),
                        x1 = field->CaretX(std::max(caret, anchor));
            Color c = field->SelectionColor;
            c.a *= alpha;
            AddQuad(world, {}, {rect.x + x0, y, x1 - x0, lineHeight}, ToSdl(c), 0, 0, 1, 1);
        } else if (field->CaretVisible()) {
            Color c = field->CaretColor;
            c.a *= alpha;
            // The caret grows with the font but is never thinner than 2 units: size 20 would give
            // 1.6 and takes 2, size 50 gives 4.
            const float width = std::max(2.0f, static_cast<float>(text.ResolvedFontSize()) * 0.08f);
            AddQuad(world, {}, {rect.x + field->CaretX(caret), y, width, lineHeight}, ToSdl(c), 0, 0, 1, 1);
        }
        Flush(clip);
    }

    // Only the last batch can be extended; joining an earlier one would change the painting order.
    void Flush(const std::optional<SDL_Rect>& clip) {
        for (const Quad& q : quads_) {
            DrawBatch* batch = list_.batches.empty() ? nullptr : &list_.batches.back();
            const bool sameClip = batch && batch->clipped == clip.has_value() &&
                                  (!clip || (batch->clip.x == clip->x && batch->clip.y == clip->y &&
                                             batch->clip.w == clip->w && batch->clip.h == clip->h));
            // Text runs are never joined, since each one is a source of its own.
            const bool sameSource = batch && batch->source.kind == q.source.kind &&
                                    batch->source.sprite == q.source.sprite &&
                                    batch->source.stream == q.source.stream &&
                                    q.source.kind != DrawSource::Kind::TextRun;
            if (!sameClip || !sameSource) {
                DrawBatch next;
                next.source = q.source;
                next.clipped = clip.has_value();
                if (clip) next.clip = *clip;
                next.firstVertex = static_cast<int>(list_.vertices.size());
                next.firstIndex = static_cast<int>(list_.indices.size());
                list_.batches.push_back(next);
                batch = &list_.batches.back();
            }
            // Indices count from the batch's first vertex, not from the start of the list: the
            // second quad of a batch starts at 4 wherever the batch lies.
            const int base = static_cast<int>(list_.vertices.size()) - batch->firstVertex;
            list_.vertices.insert(list_.vertices.end(), std::begin(q.v), std::end(q.v));
            // In the first order SDL's software renderer recognises a quad and fills it as a rectangle:
            // fast for plain fills, but slower than triangles for textures.
            static constexpr int kAsRectangle[6] = {0, 1, 3, 1, 2, 3}, kAsTriangles[6] = {0, 1, 2, 0, 2, 3};
            const int* order = q.source.kind == DrawSource::Kind::None ? kAsRectangle : kAsTriangles;
            for (int k = 0; k < 6; ++k) list_.indices.push_back(base + order[k]);
            batch->vertexCount += 4;
            batch->indexCount += 6;
        }
        quads_.clear();
    }

    DrawList& list_;
    float screenHeight_;
    // Scratch space kept from frame to frame, so building a frame like the last allocates nothing.
    static inline thread_local std::vector<Quad> quads_, copies_;
    static inline thread_local std::string shadowText_;
};

}  // namespace

// Later canvases paint over earlier ones, so the stage must hand them out in drawing order. Each
// starts with full alpha and no clip.
void BuildDrawList(const Stage& stage, DrawList& list) {
    list.Clear();
    Builder builder(stage, list);
    for (const Canvas* canvas : stage.Canvases())
        if (canvas->Enabled) builder.Visit(canvas->Root(), 1, std::nullopt);
}

}  // namespace engine::ui
