#pragma once
// The system clipboard and the share button, as a desktop gives them.
#include <string>

namespace engine::ui {

// Puts the text on the clipboard; a failure goes to the log.
void CopyText(const std::string& text);
// A desktop has no share sheet: the text goes on the clipboard and the answer is false, so the caller
// tells the player it was copied. `title` names the sheet where a platform has one.
bool ShareText(const std::string& text, const std::string& title);

}  // namespace engine::ui
