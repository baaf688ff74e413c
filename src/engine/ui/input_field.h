#pragma once
#include <functional>
#include <string>

#include "engine/ui/selectable.h"
#include "engine/ui/text.h"

namespace engine::ui {

// What an input field accepts: anything; an optional leading minus and digits; letters and digits;
// the characters of an e-mail address (one @, no two dots in a row).
enum class ContentType { Standard, IntegerNumber, Alphanumeric, EmailAddress };

// A one-line text box (Unity's InputField). Tapping it selects it and starts editing (the on-screen
// keyboard opens through SDL text input); typing inserts at the caret through the content type's check
// or the OnValidateInput hook; Backspace, Delete, Left, Right, Home, End, Ctrl+A/C/X/V work; Enter ends
// the edit, Escape restores the text from before the edit. Losing the selection also ends the edit.
// CharacterLimit (0: none) and the content type also apply when code sets the text.
class InputField : public Selectable, public PointerClickHandler, public KeyboardHandler {
  public:
    Text* TextComponent = nullptr;
    Graphic* Placeholder = nullptr;
    ui::ContentType ContentType = ui::ContentType::Standard;
    int CharacterLimit = 0;
    bool ReadOnly = false;
    // Called for each typed or pasted character (text so far, insert position, character); returns the
    // character to insert, or 0 to drop it. When set it replaces the content type's check.
    std::function<char32_t(const std::string& text, int position, char32_t added)> OnValidateInput;
    Event<const std::string&> OnValueChanged;
    Event<const std::string&> OnEndEdit;
    Color CaretColor{0.2f, 0.2f, 0.2f, 1};
    Color SelectionColor{0.66f, 0.81f, 1, 0.75f};
    float CaretBlinkRate = 0.85f;

    const std::string& GetText() const { return text_; }
    void SetText(std::string_view text) { Assign(text, true); }
    void SetTextWithoutNotify(std::string_view text) { Assign(text, false); }
    bool IsFocused() const { return editing_; }
    // Caret and selection anchor in characters (code points).
    int CaretPosition() const { return caret_; }
    int SelectionAnchor() const { return anchor_; }
    // Whether the caret is in its visible blink phase (drawing).
    bool CaretVisible() const;

    // Where the boundary before character `index` lies, in the text component's space (scrolling
    // included); the drawing of the caret and the selection uses it.
    float CaretX(int index) const;
    // Inserts text at the caret as if typed (Ctrl+V pastes the clipboard through it).
    void Paste(std::string_view utf8);

    void ActivateInputField();
    void DeactivateInputField();

    unsigned Roles() const override { return Selectable::Roles() | kRoleTextInput; }
    void Update(double gameDt, double realDt) override;
    void OnPointerClick(PointerEvent& e) override;
    void OnSelect() override;
    void OnDeselect() override;
    void OnKeyDown(const KeyEvent& e) override;
    void OnTextInput(std::string_view utf8) override;

  private:
    void Assign(std::string_view text, bool notify);
    bool Insert(char32_t c);
    void DeleteSelection();
    void Changed();
    void RefreshLabel();
    char32_t Validate(const std::u32string& text, int pos, char32_t c) const;

    std::string text_;
    std::u32string chars_;
    std::string original_;
    int caret_ = 0, anchor_ = 0;
    bool editing_ = false;
    double blink_ = 0;
};

}  // namespace engine::ui
