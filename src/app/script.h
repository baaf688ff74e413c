#pragma once
#include <SDL.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace app {

// One line of a play-test script. Positions are reference canvas units with the origin at the top left.
struct ScriptCommand {
    enum class Kind {
        Wait,
        WaitState,
        WaitOnline,
        WaitSynced,
        WaitNode,
        WaitText,
        // Another program's sign, a file with a first line: a mailed code, another game's state.
        WaitFile,
        // This game runs the online battle (it was named host when the host went).
        WaitHost,
        Tap,
        Drag,
        TapNode,
        TapText,
        TapSector,
        DragSector,
        Key,
        Type,
        TypeFile,
        Screenshot,
        State,
        Ui,
        TakeIsland,
        Quit
    };

    Kind kind = Kind::Quit;
    int line = 0;
    // wait: seconds; wait-state, wait-node, wait-text, wait-file: what is waited for as text and the longest
    // wait in seconds; wait-online, wait-synced, wait-host: seconds; tap: x, y; drag: x1, y1, x2, y2 and
    // optionally seconds; sector commands: ids.
    std::vector<double> numbers;
    // tap-node, wait-node: the node's name; tap-text: the label's start; wait-text: the shown text's start;
    // type: the text; type-file, wait-file, screenshot, state, ui: the file.
    std::string text;
    SDL_Keycode key = SDLK_UNKNOWN;
};

// What a script's text asks for, or the first bad line.
struct ScriptError {
    int line = 0;
    std::string message;
};

// One command per line; blank lines and lines starting with '#' are skipped. Nothing runs unless every
// line reads, so a typo at the end never leaves a half-played session.
std::optional<std::vector<ScriptCommand>> ParseScript(std::string_view text, ScriptError& error);

}  // namespace app
