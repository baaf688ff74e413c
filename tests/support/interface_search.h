#pragma once
#include <string>

#include "engine/ui/stage.h"
#include "engine/ui/text.h"

// Finding the interface's nodes as a player sees them: by name, active ones only.
namespace test_support {

// The first active node of that name (or whose name's first line it is) under `node`.
inline engine::ui::Node* FindIn(engine::ui::Node* node, const std::string& name) {
    if (!node->ActiveSelf() || node->IsDestroyed()) return nullptr;
    if (node->Name == name || node->Name.substr(0, node->Name.find('\n')) == name) return node;
    for (int i = 0; i < node->ChildCount(); ++i)
        if (engine::ui::Node* found = FindIn(node->Child(i), name)) return found;
    return nullptr;
}

// The same over every canvas of the stage: the whole interface.
inline engine::ui::Node* Find(const engine::ui::Stage& stage, const std::string& name) {
    for (engine::ui::Canvas* canvas : stage.Canvases())
        if (engine::ui::Node* found = FindIn(canvas->Root(), name)) return found;
    return nullptr;
}

inline std::string LabelOf(const engine::ui::Node* button) {
    engine::ui::Node* label = button ? button->FindChild("Label") : nullptr;
    return label ? label->GetComponent<engine::ui::Text>()->Value : "<no label>";
}

}  // namespace test_support
