#pragma once
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/ui/geometry.h"
#include "game_scene.h"
#include "script.h"

namespace app {

// Plays a parsed script against the running game, one frame at a time: the commands due in a frame
// run at its start, before the frame's updates, as input would. At the end of the script, after
// `quit`, or when a command cannot be carried out (with a message naming the line), `finish` is told the
// exit status: 0, or 1 after a failure.
class ScriptDriver {
  public:
    static constexpr int FramesPerSecond = 60;

    ScriptDriver(std::vector<ScriptCommand> commands, std::string file, GameScene& scene,
                 engine::FrameLoop& loop, std::function<void(int status)> finish);

    // Runs `driver` at the start of every frame of `loop`, before the game's updates, as input would.
    static void Attach(std::shared_ptr<ScriptDriver> driver, engine::FrameLoop& loop);

    // Called at the start of every frame.
    void Step();

  private:
    // A drag spread over frames: pressed at the start, moved every frame, released at the end.
    struct TimedDrag {
        engine::Vec2 from, to;  // SDL screen pixels, y down
        int frames = 0, done = 0;
    };

    // A wait for something other processes decide (the server, the host): frames run until `done`
    // holds, for at most `seconds` of the wall clock, however fast frames go.
    struct ConditionWait {
        std::function<bool()> done;
        std::chrono::steady_clock::time_point giveUp;
        std::string failure;
    };

    // False when the command failed (the driver has stopped).
    bool Execute(const ScriptCommand& command);
    void WaitUntil(std::function<bool()> done, double seconds, std::string failure);
    // False when the wait is still on or has just failed.
    bool WaitOver();
    void AdvanceDrag();
    bool Idle() const { return framesLeft == 0 && drag.frames == 0 && !condition.done && !finished; }
    // The first node on the stage, canvases in drawing order, that `find` picks for `wanted`.
    engine::ui::Node* FindOnStage(const std::string& wanted,
                                  engine::ui::Node* (*find)(engine::ui::Node*, const std::string&));
    bool TapNode(const std::string& name);
    // The first active, interactable button whose shown label begins with `text`.
    bool TapText(const std::string& text);
    bool TapSector(int id);
    bool DragSector(int from, int to);
    // A play-tester's way to the end of a battle this game runs: every sector becomes the player's.
    bool TakeIsland();
    bool Screenshot(const std::string& path);
    bool WriteState(const std::string& path);
    // The active interface as the player sees it: every active node's name, rectangle, text and taps.
    bool WriteUi(const std::string& path);
    // Types the file's first line, read when the command runs: text another program wrote meanwhile.
    bool TypeFile(const std::string& path);
    void PressKey(SDL_Keycode key);
    // A script point (reference units, origin top left of the portrait canvas) in SDL screen pixels.
    engine::Vec2 ScriptToScreen(double x, double y);
    // Press, a few moves, release: an instant drag.
    void DragNow(engine::Vec2 from, engine::Vec2 to);
    bool Fail(const std::string& message);
    void Finish(int status);

    std::vector<ScriptCommand> commands;
    std::string file;
    GameScene& scene;
    engine::FrameLoop& loop;
    std::function<void(int)> finish;
    size_t next = 0;
    int line = 0;
    int framesLeft = 0;
    TimedDrag drag;
    ConditionWait condition;
    bool finished = false;
};

}  // namespace app
