/*
 * Holds the edited line as code points in chars_, with text_ as its UTF-8 copy and caret_ and
 * anchor_ as indexes into chars_ that bound the selection. Typed and pasted characters go through
 * Insert, and key presses move the indexes or erase; after such an edit Changed must run to bring
 * text_ and the label up to date and tell listeners. Text set by code goes through Assign instead.
 * Selecting or clicking the field opens an edit, input outside an edit is ignored, and closing it
 * reports the text through OnEndEdit.
 */
#include "engine/ui/input_field.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "engine/ui/canvas.h"
#include "engine/ui/font.h"
#include "engine/ui/stage.h"
#include "engine/utf8.h"

namespace engine::ui {

namespace {

bool IsDigit(char32_t c) {
    return c >= '0' && c <= '9';
}
bool IsLetter(char32_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
constexpr std::u32string_view kEmailSpecials = U"!#$%&'*+-/=?^_`{|}~";

// Without SDL's video subsystem the clipboard and text input calls are skipped, while the editing
// logic still runs.
bool VideoReady() {
    return SDL_WasInit(SDL_INIT_VIDEO) != 0;
}

}  // namespace

char32_t InputField::Validate(const std::u32string& text, int pos, char32_t c) const {
    // The hook gets UTF-8 text but pos counts code points, so after non-ASCII characters pos is
    // not a byte offset into that string.
    if (OnValidateInput) return OnValidateInput(EncodeUtf8(text), pos, c);
    switch (ContentType) {
        case ui::ContentType::Standard:
            return c;
        case ui::ContentType::IntegerNumber: {
            // One minus sign, and only in front.
            const bool caretBeforeDash = pos == 0 && !text.empty() && text[0] == '-';
            // With "-5" and the insert position at 0, anything accepted would land in front of the
            // sign, so digits are refused there too.
            if (caretBeforeDash) return 0;
            if (IsDigit(c)) return c;
            if (c == '-' && pos == 0) return c;
            return 0;
        }
        case ui::ContentType::Alphanumeric:
            return IsLetter(c) || IsDigit(c) ? c : 0;
        case ui::ContentType::EmailAddress: {
            if (IsLetter(c) || IsDigit(c)) return c;
            if (c == '@') return text.find(U'@') == std::u32string::npos ? c : 0;
            if (kEmailSpecials.find(c) != std::u32string_view::npos) return c;
            if (c == '.') {
                // Past either end a character other than a dot stands in, so a dot may be first or
                // last. In "a.b" a dot at position 1 is refused because the next character is one.
                const char32_t before = pos > 0 ? text[static_cast<size_t>(pos - 1)] : U' ';
                const char32_t after =
                    static_cast<size_t>(pos) < text.size() ? text[static_cast<size_t>(pos)] : U'\n';
                return before != '.' && after != '.' ? c : 0;
            }
            return 0;
        }
    }
    return 0;
}

void InputField::Assign(std::string_view text, bool notify) {
    std::u32string chars;
    // Each character is checked as if typed after those kept so far: for IntegerNumber "12-3"
    // becomes "123", since the minus is no longer in front.
    for (char32_t c : DecodeUtf8(text)) {
        if (c == '\n' || c == '\r' || c == '\t') continue;  // one line
        if (ContentType != ui::ContentType::Standard || OnValidateInput)
            c = Validate(chars, static_cast<int>(chars.size()), c);
        if (c) chars.push_back(c);
    }
    // Cut after filtering, so dropped characters do not count towards the limit.
    if (CharacterLimit > 0 && chars.size() > static_cast<size_t>(CharacterLimit))
        chars.resize(static_cast<size_t>(CharacterLimit));
    // Setting the same text again stops here and raises no OnValueChanged.
    if (chars == chars_) return;
    chars_ = std::move(chars);
    text_ = EncodeUtf8(chars_);
    // Shorter text could leave these indexes past the end, where later erases and inserts would go
    // wrong.
    caret_ = std::min(caret_, static_cast<int>(chars_.size()));
    anchor_ = std::min(anchor_, static_cast<int>(chars_.size()));
    RefreshLabel();
    if (notify) OnValueChanged.Invoke(text_);
}

void InputField::Changed() {
    text_ = EncodeUtf8(chars_);
    // Restarting the blink puts the caret in its visible phase right after an edit.
    blink_ = 0;
    RefreshLabel();
    OnValueChanged.Invoke(text_);
}

void InputField::RefreshLabel() {
    if (TextComponent) TextComponent->Value = text_;
    if (Placeholder) Placeholder->Enabled = chars_.empty();
}

void InputField::DeleteSelection() {
    const int from = std::min(caret_, anchor_), to = std::max(caret_, anchor_);
    chars_.erase(static_cast<size_t>(from), static_cast<size_t>(to - from));
    caret_ = anchor_ = from;
}

bool InputField::Insert(char32_t c) {
    if (ReadOnly) return false;
    // Typing replaces the selection: check the character against the text without it.
    const int from = std::min(caret_, anchor_), to = std::max(caret_, anchor_);
    // Edits a copy, so a refused character leaves both the text and the selection as they were. On
    // success text_ is still stale until the caller runs Changed.
    std::u32string after = chars_;
    after.erase(static_cast<size_t>(from), static_cast<size_t>(to - from));
    c = Validate(after, from, c);
    // The limit is compared with the text minus the selection, so a full field still lets a
    // character replace selected ones.
    if (!c || (CharacterLimit > 0 && after.size() >= static_cast<size_t>(CharacterLimit))) return false;
    after.insert(after.begin() + from, c);
    chars_ = std::move(after);
    caret_ = anchor_ = from + 1;
    return true;
}

void InputField::Paste(std::string_view utf8) {
    if (!editing_ || ReadOnly) return;
    bool changed = false;
    // Insert stands before the "or" so that it runs for each character; the other way round, the
    // first success would skip the rest. Listeners are told once for the whole string.
    for (char32_t c : DecodeUtf8(utf8))
        if (c != '\n' && c != '\r' && c != '\t') changed = Insert(c) || changed;
    if (changed) Changed();
}

void InputField::OnTextInput(std::string_view utf8) {
    Paste(utf8);
}

void InputField::OnKeyDown(const KeyEvent& e) {
    if (!editing_) return;
    const int length = static_cast<int>(chars_.size());
    const bool hasSelection = caret_ != anchor_;
    const bool shift = (e.Modifiers & KMOD_SHIFT) != 0;
    // With Shift the anchor stays behind and the selection grows or shrinks; without it the anchor
    // follows and the selection collapses.
    auto move = [&](int to) {
        caret_ = std::clamp(to, 0, length);
        if (!shift) anchor_ = caret_;
        blink_ = 0;
    };
    switch (e.Key) {
        case SDLK_BACKSPACE:
        case SDLK_DELETE:
            if (ReadOnly) return;
            // A selection is removed whole by either key. Otherwise Backspace first steps caret
            // and anchor back, then erases at the new index; at the ends of the text nothing
            // changes and no event is raised.
            if (hasSelection)
                DeleteSelection();
            else if (e.Key == SDLK_BACKSPACE && caret_ > 0)
                chars_.erase(static_cast<size_t>(anchor_ = --caret_), 1);
            else if (e.Key == SDLK_DELETE && caret_ < length)
                chars_.erase(static_cast<size_t>(caret_), 1);
            else
                return;
            Changed();
            return;
        case SDLK_LEFT:
            // Without Shift, an arrow leaves a selection at its near end instead of stepping: from
            // characters 2 to 5, Left goes to 2 and Right to 5.
            move(hasSelection && !shift ? std::min(caret_, anchor_) : caret_ - 1);
            return;
        case SDLK_RIGHT:
            move(hasSelection && !shift ? std::max(caret_, anchor_) : caret_ + 1);
            return;
        case SDLK_HOME:
            move(0);
            return;
        case SDLK_END:
            move(length);
            return;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            DeactivateInputField();
            return;
        case SDLK_ESCAPE:
            // The old text goes back first because DeactivateInputField passes the current text_
            // to OnEndEdit.
            Assign(original_, true);
            DeactivateInputField();
            return;
        default:
            break;
    }
    if (!e.Ctrl()) return;
    const int from = std::min(caret_, anchor_), to = std::max(caret_, anchor_);
    const std::string selection = EncodeUtf8(
        std::u32string_view(chars_).substr(static_cast<size_t>(from), static_cast<size_t>(to - from)));
    if (e.Key == SDLK_a) {
        anchor_ = 0;
        caret_ = length;
    } else if ((e.Key == SDLK_c || e.Key == SDLK_x) && hasSelection && VideoReady()) {
        SDL_SetClipboardText(selection.c_str());
        // In a read-only field Ctrl+X therefore only copies.
        if (e.Key == SDLK_x && !ReadOnly) {
            DeleteSelection();
            Changed();
        }
    } else if (e.Key == SDLK_v && VideoReady()) {
        // SDL returns an allocated buffer that the caller has to release with SDL_free.
        if (char* clip = SDL_GetClipboardText()) {
            Paste(clip);
            SDL_free(clip);
        }
    }
}

void InputField::ActivateInputField() {
    // A click on a field already being edited ends here, which keeps original_ and the caret as
    // they are.
    if (editing_ || !IsActiveAndEnabled() || !IsInteractable()) return;
    editing_ = true;
    original_ = text_;
    // Focusing selects everything, so typing replaces the old value.
    anchor_ = 0;
    caret_ = static_cast<int>(chars_.size());
    blink_ = 0;
    if (VideoReady()) SDL_StartTextInput();
}

void InputField::DeactivateInputField() {
    if (!editing_) return;
    // Cleared before OnEndEdit runs, so a handler that ends the edit again returns at once and the
    // event is not repeated.
    editing_ = false;
    anchor_ = caret_;
    if (TextComponent) TextComponent->ScrollX = 0;
    if (VideoReady()) SDL_StopTextInput();
    OnEndEdit.Invoke(text_);
}

void InputField::OnSelect() {
    Selectable::OnSelect();
    ActivateInputField();
}

void InputField::OnDeselect() {
    Selectable::OnDeselect();
    DeactivateInputField();
}

void InputField::OnPointerClick(PointerEvent&) {
    ActivateInputField();
}

bool InputField::CaretVisible() const {
    if (!editing_) return false;
    if (CaretBlinkRate <= 0) return true;
    // A rate of 0.85 gives a period of about 1.18 s, with the caret shown for the first 0.59 s.
    const double period = 1.0 / CaretBlinkRate;
    return std::fmod(blink_, period) < period * 0.5;
}

float InputField::CaretX(int index) const {
    if (!TextComponent) return 0;
    const TextLayout& layout = TextComponent->Layout();
    const Rect& rect = TextComponent->GetNode()->GetRect();
    if (layout.runs.empty()) {
        // Empty text has no run to measure, so the alignment's column places the caret: 0 at the
        // left edge, 1 in the middle, 2 at the right edge.
        const int alignX = static_cast<int>(TextComponent->Alignment) % 3;
        return rect.width * 0.5f * static_cast<float>(alignX);
    }
    const TextRun& run = layout.runs.front();
    // The prefix is measured at the run's pixel size; dividing by the canvas scale returns to node
    // units, so 90 pixels at scale 1.5 are 60 units.
    const float ppu = TextComponent->GetNode()->GetCanvas()->ScaleFactor();
    const std::string prefix = EncodeUtf8(std::u32string_view(chars_).substr(
        0, static_cast<size_t>(std::clamp(index, 0, static_cast<int>(chars_.size())))));
    const float width =
        static_cast<float>(Fonts::Instance().Measure(run.style, run.pixelSize, prefix).first) / ppu;
    return run.x + width - TextComponent->ScrollX;
}

void InputField::Update(double gameDt, double realDt) {
    Selectable::Update(gameDt, realDt);
    blink_ += realDt;
    // Repeated each frame so that a label or placeholder assigned after the text was set still
    // shows the right state.
    RefreshLabel();
    if (!TextComponent) return;
    TextComponent->ClipToRect = true;
    if (!editing_) return;
    // Keep the caret inside the box: long text scrolls sideways.
    const float width = TextComponent->GetNode()->GetRect().width;
    // CaretX already subtracts ScrollX, so the overshoot is the correction: at width 100 a caret
    // at 130 adds 30 to the scroll, and one at -20 takes 20 off, down to zero at the least.
    const float x = CaretX(caret_);
    if (x > width) TextComponent->ScrollX += x - width;
    if (x < 0) TextComponent->ScrollX = std::max(0.0f, TextComponent->ScrollX + x);
}

}  // namespace engine::ui
