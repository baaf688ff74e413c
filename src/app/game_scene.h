#pragma once
#include <SDL.h>

#include <filesystem>
#include <memory>

#include "engine/key_value_store.h"
#include "engine/platform/frame_loop.h"
#include "engine/ui/renderer.h"
#include "engine/ui/stage.h"
#include "game_bootstrap.h"

namespace app {

// The game in a window: the interface's stage on the window's screen, the settings store, the
// start-up object, and the frame loop's callbacks that drive them. The mouse works as a finger, the
// wheel scrolls lists, Escape pauses or closes; a nearly square window keeps the portrait canvas
// letterboxed and a landscape one spreads the battle across its width.
class GameScene {
  public:
    // Starts the game in `loop` with the settings store in `storeFile`; the loop's callbacks keep the
    // scene alive. Without `draw` nothing is drawn each frame (tests step thousands of frames); with
    // `intro` the start-up object plays the intro video over the title.
    static std::shared_ptr<GameScene> Start(engine::FrameLoop& loop, const std::filesystem::path& storeFile,
                                            bool draw = true, bool intro = false,
                                            const online::ServerOverrides& server = {});
    GameScene(engine::FrameLoop& loop, const std::filesystem::path& storeFile, bool intro = false,
              const online::ServerOverrides& server = {});
    GameScene(const GameScene&) = delete;

    // The run is ending, whichever way (the program's one way out calls it): the progress is stored;
    // false when it could not be.
    bool Shutdown();

    void HandleEvent(const SDL_Event& event);
    void Update();
    void LateUpdate();
    // Repaints what changed since the last frame; false when nothing did.
    bool Draw(SDL_Renderer* renderer);
    // Lays the tree out and draws it now, so a screenshot shows what a command just did.
    void DrawNow();

    // The area of a window the interface uses: all of it when it is tall enough or landscape, else a
    // centred portrait strip as wide as the reference canvas at the window's height (pixels, y up).
    static engine::ui::Rect Letterbox(int width, int height);

    engine::ui::Stage& GetStage() { return stage; }
    GameBootstrap& Game() { return *bootstrap; }
    engine::KeyValueStore& Store() { return store; }

  private:
    void SyncScreen();
    bool Typing();

    engine::FrameLoop& loop;
    engine::KeyValueStore store;
    engine::ui::Stage stage;
    std::unique_ptr<GameBootstrap> bootstrap;
    std::unique_ptr<engine::ui::Renderer> renderer;
};

}  // namespace app
