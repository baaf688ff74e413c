#include "game_scene.h"

#include "engine/frame_time.h"
#include "engine/net/network.h"
#include "engine/ui/input_field.h"
#include "presentation/palette.h"
#include "presentation/screens/ui_root.h"

namespace app {

std::shared_ptr<GameScene> GameScene::Start(engine::FrameLoop& loop, const std::filesystem::path& storeFile,
                                            bool draw, bool intro, const online::ServerOverrides& server) {
    auto scene = std::make_shared<GameScene>(loop, storeFile, intro, server);
    // These lambdas share ownership of the scene, while the scene holds only a plain reference to
    // the loop, so the loop must outlive any use of the scene.
    loop.OnEvent = [scene](const SDL_Event& event) { scene->HandleEvent(event); };
    loop.OnUpdate = [scene] { scene->Update(); };
    loop.OnLateUpdate = [scene] { scene->LateUpdate(); };
    loop.OnNetwork = [] { engine::net::MainNetwork().Poll(); };
    if (draw) loop.OnDraw = [scene](SDL_Renderer* renderer) { return scene->Draw(renderer); };
    loop.SubscribeBackground([scene](bool background) { scene->Game().OnBackground(background); });
    return scene;
}

GameScene::GameScene(engine::FrameLoop& loop, const std::filesystem::path& storeFile, bool intro,
                     const online::ServerOverrides& server)
    : loop(loop), store(storeFile) {
    // The network reads the system's certificates on a helper thread from its creation on: created now,
    // that runs beside the start-up rather than in the first frame or the server client's first call.
    engine::net::MainNetwork();
    SyncScreen();
    bootstrap = std::make_unique<GameBootstrap>(store, stage, intro, server);
    // Lay out once now, so the first frame fits the island to a map area that already has its size.
    stage.Layout();
    if (loop.Renderer()) renderer = std::make_unique<engine::ui::Renderer>(loop.Renderer());
}

bool GameScene::Shutdown() {
    return bootstrap->StoreProgress();
}

engine::ui::Rect GameScene::Letterbox(int width, int height) {
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    // A landscape window lays the battle out across all of it (UiRoot).
    if (w <= 0 || h / w >= presentation::UiRoot::TallRatio || presentation::UiRoot::IsLandscape(width, height))
        return {0, 0, w, h};
    const float strip = h * presentation::UiRoot::ReferenceWidth / presentation::UiRoot::ReferenceHeight;
    return {(w - strip) / 2, 0, strip, h};
}

void GameScene::SyncScreen() {
    int width = 0, height = 0;
    loop.OutputSize(width, height);
    // With no usable output size, the last good size and scale stay in force.
    if (width <= 0 || height <= 0) return;
    if (width != stage.ScreenWidth() || height != stage.ScreenHeight()) stage.SetScreenSize(width, height);
    const engine::ui::Rect area = Letterbox(width, height);
    // This runs every frame, so the setters are called only on a real change.
    if (!(area == stage.SafeArea())) stage.SetSafeArea(area);
    // Mouse positions come in window points; high-density screens have more pixels than points.
    int points = 0, pointsHigh = 0;
    if (loop.Window()) SDL_GetWindowSize(loop.Window(), &points, &pointsHigh);
    // A window 540 points wide with 1080 pixels gives a scale of 2. The scale is worked out again
    // even when the pixel size is unchanged.
    if (points > 0 && pointsHigh > 0)
        stage.Events().PointerScale = {static_cast<float>(width) / points,
                                       static_cast<float>(height) / pointsHigh};
}

bool GameScene::Typing() {
    engine::ui::Node* selected = stage.Events().CurrentSelected();
    auto* field = selected ? selected->GetComponent<engine::ui::InputField>() : nullptr;
    return field && field->IsFocused();
}

void GameScene::HandleEvent(const SDL_Event& event) {
    if (event.type == SDL_WINDOWEVENT) SyncScreen();
    // Escape belongs to a text box while one is being edited (it restores the text).
    if (event.type == SDL_KEYDOWN && !Typing() && bootstrap->Ui().HandleKey(event.key.keysym.sym)) return;
    stage.Events().HandleSdlEvent(event);
}

void GameScene::Update() {
    SyncScreen();
    const engine::FrameTime& time = engine::Time();
    // The battle gets only the scaled step; the stage gets the unscaled one too.
    bootstrap->Update(static_cast<float>(time.DeltaTime()));
    stage.Update(time.DeltaTime(), time.UnscaledDeltaTime());
}

void GameScene::LateUpdate() {
    bootstrap->LateUpdate();
    stage.FinishFrame();
}

bool GameScene::Draw(SDL_Renderer*) {
    if (!renderer) return false;
    const presentation::Color sea = presentation::Palette::Sea;
    // Palette channels are floats scaled to bytes, and the cast drops the fraction: 0.5 becomes
    // 127.
    renderer->SetClearColor({static_cast<Uint8>(sea.r * 255), static_cast<Uint8>(sea.g * 255),
                             static_cast<Uint8>(sea.b * 255), 255});
    return renderer->DrawChanges(stage);
}

void GameScene::DrawNow() {
    stage.Layout();
    if (loop.Renderer()) Draw(loop.Renderer());
}

}  // namespace app
