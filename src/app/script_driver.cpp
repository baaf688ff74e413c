/*
 * Plays a parsed script against the running game, one Step a frame. Attach puts Step in front of
 * the loop's existing update, so the input a command makes is there when the game updates. Step
 * first serves what is under way (a timed drag, a condition with a deadline, a count of frames)
 * and then executes commands until one has to wait. Commands act on the stage's events, the scene
 * and the battle controller, or write files for whoever runs the script. A failed command or an
 * expired wait goes through Fail, which prints the script's line and finishes with status 1; quit
 * or the end of the list finishes with 0.
 */
#include "script_driver.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>

#include "engine/json.h"
#include "engine/rounding.h"
#include "engine/ui/input_field.h"
#include "engine/ui/rich_text.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text.h"
#include "presentation/battle/sector_view.h"

namespace app {
namespace {

using engine::Vec2;
using engine::ui::Node;
using Kind = ScriptCommand::Kind;

// The press, moves and release of a gesture all carry this id, which ties them together as one
// pointer.
constexpr int MousePointer = -1;
// The number of moves an untimed drag is cut into, all sent within one frame.
constexpr int DragSteps = 8;

// wait-state compares these names with the script's word, and the state file holds them too. A
// name changed here also has to change in ReadStateWait, or scripts that use it stop working.
const char* StateName(battle::GameState state) {
    switch (state) {
        case battle::GameState::Title:
            return "Title";
        case battle::GameState::Playing:
            return "Playing";
        case battle::GameState::Paused:
            return "Paused";
        case battle::GameState::Result:
            return "Result";
    }
    return "?";
}

// The names stand in the order of battle::Index. An owner outside the table is written as "?"
// instead of reading past its end.
const char* OwnerName(battle::Owner owner) {
    static const char* names[battle::OwnerCount] = {"Neutral", "Player", "Red", "Orange", "Purple", "Boss"};
    int index = battle::Index(owner);
    return index >= 0 && index < battle::OwnerCount ? names[index] : "?";
}

// Buttons are named after their whole label ("Btn_PLAY\n<size=26>vs bots</size>"); a script can name
// them by the first line alone.
bool NameMatches(const std::string& nodeName, const std::string& wanted) {
    // Without a line break find gives npos and substr keeps the whole name, so both comparisons
    // are then the same.
    return nodeName == wanted || nodeName.substr(0, nodeName.find('\n')) == wanted;
}

// Searches depth first, a parent before its children, and returns the first match. An inactive or
// destroyed node hides everything below it.
Node* FindActive(Node* node, const std::string& name) {
    if (!node->ActiveSelf() || node->IsDestroyed()) return nullptr;
    if (NameMatches(node->Name, name)) return node;
    for (int i = 0; i < node->ChildCount(); ++i)
        if (Node* found = FindActive(node->Child(i), name)) return found;
    return nullptr;
}

// A text as the player sees it: without the rich-text tags it is styled by. Text in angle brackets that
// is no tag ("<3", an unclosed "<b>") is shown as typed, so it stays.
std::string ShownText(const engine::ui::Text& text) {
    if (!text.SupportRichText) return text.Value;
    std::string shown;
    for (const engine::ui::TextSpan& span : engine::ui::ParseRichText(text.Value)) shown += span.text;
    return shown;
}

// The first active, interactable button whose label, as shown, begins with `text`.
Node* FindButtonLabelled(Node* node, const std::string& text) {
    if (!node->ActiveSelf() || node->IsDestroyed()) return nullptr;
    // A button that fails one of these tests does not end the search: its children and the nodes
    // after it are still looked at.
    if (auto* button = node->GetComponent<engine::ui::Button>(); button && button->IsInteractable())
        if (Node* label = node->FindChild("Label"))
            if (auto* shown = label->GetComponent<engine::ui::Text>(); shown && ShownText(*shown).starts_with(text))
                return node;
    for (int i = 0; i < node->ChildCount(); ++i)
        if (Node* found = FindButtonLabelled(node->Child(i), text)) return found;
    return nullptr;
}

// The file's first line without its line end; nothing when it cannot be read or is empty.
std::optional<std::string> FirstLine(const std::string& path) {
    std::ifstream in(path);
    std::string text;
    // A first line that is present but blank gives an empty string, not nothing, so wait-file
    // counts it as there.
    if (!in || !std::getline(in, text)) return std::nullopt;
    // A file with Windows line ends read elsewhere keeps the carriage return, which would
    // otherwise be typed along with the text.
    if (!text.empty() && text.back() == '\r') text.pop_back();
    return text;
}

// The first active node that shows a text beginning with `text`: a label, a message, a toast.
Node* FindShownText(Node* node, const std::string& text) {
    if (!node->ActiveSelf() || node->IsDestroyed()) return nullptr;
    if (auto* shown = node->GetComponent<engine::ui::Text>(); shown && ShownText(*shown).starts_with(text))
        return node;
    for (int i = 0; i < node->ChildCount(); ++i)
        if (Node* found = FindShownText(node->Child(i), text)) return found;
    return nullptr;
}

// t runs from 0 at a to 1 at b: from 10 to 90, a t of 0.25 gives 30.
Vec2 Lerp(Vec2 a, Vec2 b, float t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
}

}  // namespace

// The scene is held by reference, so it has to outlive the driver. finish receives the exit
// status: 0 for a script played through, 1 for a failure.
ScriptDriver::ScriptDriver(std::vector<ScriptCommand> commands, std::string file, GameScene& scene,
                           engine::FrameLoop& loop, std::function<void(int status)> finish)
    : commands(std::move(commands)),
      file(std::move(file)),
      scene(scene),
      loop(loop),
      finish(std::move(finish)) {}

// Call this once the loop's OnUpdate is set: the callback found here is kept and called after
// Step. Setting OnUpdate anew afterwards would drop the driver, which the new callback owns.
void ScriptDriver::Attach(std::shared_ptr<ScriptDriver> driver, engine::FrameLoop& loop) {
    auto update = loop.OnUpdate;
    loop.OnUpdate = [driver = std::move(driver), update] {
        driver->Step();
        if (update) update();
    };
}

// The loop may go on calling after the script has ended, hence the first test. The order matters:
// a drag or wait from an earlier command has to be over before the next command starts. When a
// drag makes its last move here, the following commands can still run in the same frame.
void ScriptDriver::Step() {
    if (finished) return;
    if (drag.frames > 0) {
        AdvanceDrag();
        if (drag.frames > 0) return;
    }
    // WaitOver is also false when the time has run out; it has then already called Fail, and no
    // further command may run.
    if (condition.done && !WaitOver()) return;
    // A wait of n frames lets n frames run before the next command.
    if (framesLeft > 0 && --framesLeft > 0) return;
    // Commands that need no waiting run back to back within one frame. Execute returns false only
    // after Fail has finished the script.
    while (Idle() && next < commands.size())
        if (!Execute(commands[next++])) return;
    // A wait at the end of the script is served in full first: next has reached the end by then,
    // but the driver is not idle yet.
    if (Idle() && next == commands.size()) Finish(0);
}

bool ScriptDriver::Execute(const ScriptCommand& command) {
    // Kept for Fail, which may need it many frames later when a wait that started here runs out.
    line = command.line;
    const auto& n = command.numbers;
    auto& events = scene.GetStage().Events();
    switch (command.kind) {
        case Kind::Wait:
            // This wait is counted in frames, while the conditional waits below go by the clock.
            // With framesLeft at 3, the next two Steps return early and the third moves on to the
            // following command.
            framesLeft = engine::RoundToInt(n[0] * FramesPerSecond);
            return true;
        case Kind::WaitState: {
            battle::GameController& game = scene.Game().Game();
            const std::string wanted = command.text;
            // The check runs in later frames, so it keeps its own copy of the name and looks the
            // state up afresh each time.
            WaitUntil([&game, wanted] { return wanted == StateName(game.State); }, n[0],
                      "the battle did not reach " + wanted + " in time");
            return true;
        }
        case Kind::WaitOnline: {
            online::OnlineServices& net = scene.Game().Net();
            WaitUntil([&net] { return net.Client.Online(); }, n[0], "the game did not get online in time");
            return true;
        }
        case Kind::WaitHost: {
            battle::GameController& game = scene.Game().Game();
            // Being named host is not enough: the battle must also be a multiplayer one and be
            // running.
            WaitUntil([&game] { return game.Multiplayer && game.IsHost && game.State == battle::GameState::Playing; },
                      n[0], "this game did not come to host the battle in time");
            return true;
        }
        case Kind::WaitSynced: {
            // A cloud save is sent in the background: a script that quits straight after a result would
            // cut it off, and the cloud would only hear of that result at the next start.
            online::OnlineServices& net = scene.Game().Net();
            // Both have to be false in the same check; either one still set keeps the script
            // waiting.
            WaitUntil([&net] { return !net.Sync.Syncing() && !net.Sync.Pulling(); }, n[0],
                      "the cloud save did not finish in time");
            return true;
        }
        case Kind::WaitNode: {
            const std::string name = command.text;
            // The tree is searched again each frame and no node pointer is kept, so the interface
            // may rebuild its nodes during the wait.
            WaitUntil([this, name] { return FindOnStage(name, FindActive) != nullptr; }, n[0],
                      "no active node named '" + name + "' in time");
            return true;
        }
        case Kind::WaitText: {
            const std::string text = command.text;
            WaitUntil([this, text] { return FindOnStage(text, FindShownText) != nullptr; }, n[0],
                      "no text beginning with '" + text + "' shown in time");
            return true;
        }
        case Kind::WaitFile: {
            // Another program writes it (a mailed code, a game's state): a first line shows it has begun.
            const std::string path = command.text;
            WaitUntil([path] { return FirstLine(path).has_value(); }, n[0], "no line in " + path + " in time");
            return true;
        }
        case Kind::Tap: {
            Vec2 at = ScriptToScreen(n[0], n[1]);
            events.PointerDown(MousePointer, at);
            events.PointerUp(MousePointer, at);
            return true;
        }
        case Kind::Drag:
            // The optional fifth number spreads the drag over frames. It gets at least one: a very
            // short time would round to 0, which Step takes for no drag at all, and the pointer
            // would never be released.
            if (n.size() == 5) {
                drag = {ScriptToScreen(n[0], n[1]), ScriptToScreen(n[2], n[3]),
                        std::max(1, engine::RoundToInt(n[4] * FramesPerSecond)), 0};
                // Only the press happens now; Step sends the first move in the next frame through
                // AdvanceDrag.
                events.PointerDown(MousePointer, drag.from);
            } else {
                DragNow(ScriptToScreen(n[0], n[1]), ScriptToScreen(n[2], n[3]));
            }
            return true;
        case Kind::TapNode:
            return TapNode(command.text);
        case Kind::TapText:
            return TapText(command.text);
        case Kind::Ui:
            return WriteUi(command.text);
        case Kind::TapSector:
            // The cast loses nothing: CheckValues let through only whole numbers from 0 to below
            // 1e9.
            return TapSector(static_cast<int>(n[0]));
        case Kind::DragSector:
            return DragSector(static_cast<int>(n[0]), static_cast<int>(n[1]));
        case Kind::Key:
            PressKey(command.key);
            return true;
        case Kind::Type:
            events.TypeText(command.text);
            return true;
        case Kind::TypeFile:
            return TypeFile(command.text);
        case Kind::Screenshot:
            return Screenshot(command.text);
        case Kind::State:
            return WriteState(command.text);
        case Kind::TakeIsland:
            return TakeIsland();
        case Kind::Quit:
            Finish(0);
            return true;
    }
    return true;
}

// Stores the one condition that Step polls; a set done function is what marks a wait as active.
// The deadline is on the steady clock, so slow frames do not stretch it and a change of the system
// time does not move it.
void ScriptDriver::WaitUntil(std::function<bool()> done, double seconds, std::string failure) {
    const auto limit = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(seconds));
    condition = {std::move(done), std::chrono::steady_clock::now() + limit, std::move(failure)};
}

bool ScriptDriver::WaitOver() {
    // The condition is tested before the deadline, so one that comes true by the last poll still
    // counts, even if that frame came late.
    if (condition.done()) {
        condition = {};
        return true;
    }
    if (std::chrono::steady_clock::now() < condition.giveUp) return false;
    // Copied out first, because clearing the condition also clears its message.
    const std::string failure = condition.failure;
    condition = {};
    Fail(failure);
    return false;
}

void ScriptDriver::AdvanceDrag() {
    auto& events = scene.GetStage().Events();
    // Counted up before the move, so the pointer leaves the start at once and the last move lands
    // on the end. Over 4 frames t is 0.25, 0.5, 0.75 and 1.
    ++drag.done;
    Vec2 at = Lerp(drag.from, drag.to, static_cast<float>(drag.done) / static_cast<float>(drag.frames));
    events.PointerMove(MousePointer, at);
    if (drag.done >= drag.frames) {
        // The release uses the exact end point and comes in the same frame as the last move.
        // Clearing drag then lets Step go on to the next command.
        events.PointerUp(MousePointer, drag.to);
        drag = {};
    }
}

// The whole gesture happens before the game updates again. The moves start at 1/8 of the way,
// since the press already covers the start, and end at 8/8.
void ScriptDriver::DragNow(Vec2 from, Vec2 to) {
    auto& events = scene.GetStage().Events();
    events.PointerDown(MousePointer, from);
    for (int i = 1; i <= DragSteps; ++i)
        events.PointerMove(MousePointer, Lerp(from, to, static_cast<float>(i) / DragSteps));
    events.PointerUp(MousePointer, to);
}

// Converts reference units, y down from the top left of the safe area, to pointer pixels, y down
// from the top of the screen. The nodes measure y upwards, so it is flipped on the way in and
// again on the way out. With a rect at y -800 and 1600 high, a script y of 100 is local y 700.
Vec2 ScriptDriver::ScriptToScreen(double x, double y) {
    engine::ui::Stage& stage = scene.GetStage();
    // The position depends on the safe area's current rect, so the layout has to be up to date
    // before it is read.
    stage.Layout();
    Node* safe = scene.Game().Ui().Root().Safe();
    const engine::ui::Rect& rect = safe->GetRect();
    Vec2 pixels =
        safe->LocalToScreen({rect.x + static_cast<float>(x), rect.y + rect.height - static_cast<float>(y)});
    return {pixels.x, static_cast<float>(stage.ScreenHeight()) - pixels.y};
}

// Searches the canvases in the stage's order with one of the Find functions above and returns the
// first match. The result is meant for use at once, as a later rebuild of the interface may remove
// the node.
Node* ScriptDriver::FindOnStage(const std::string& wanted, Node* (*find)(Node*, const std::string&)) {
    engine::ui::Stage& stage = scene.GetStage();
    stage.Layout();
    for (engine::ui::Canvas* canvas : stage.Canvases())
        if (Node* node = find(canvas->Root(), wanted)) return node;
    return nullptr;
}

bool ScriptDriver::TapNode(const std::string& name) {
    // FindActive does not ask whether the node can be pressed, unlike the label search in TapText,
    // which passes over buttons that are not interactable.
    Node* node = FindOnStage(name, FindActive);
    if (!node) return Fail("no active node named '" + name + "'");
    scene.GetStage().Events().Tap(node);
    return true;
}

bool ScriptDriver::TapText(const std::string& text) {
    Node* node = FindOnStage(text, FindButtonLabelled);
    if (!node) return Fail("no active button whose label begins with '" + text + "'");
    scene.GetStage().Events().Tap(node);
    return true;
}

bool ScriptDriver::WriteUi(const std::string& path) {
    engine::ui::Stage& stage = scene.GetStage();
    stage.Layout();
    Node* safe = scene.Game().Ui().Root().Safe();
    // Reference units with the origin at the top left, as tap X Y takes them.
    const engine::ui::Rect& area = safe->GetRect();
    // Two opposite corners of the safe area in screen pixels, y up; they fix the scale and offset
    // for the conversion below.
    const Vec2 low = safe->LocalToScreen(area.Min()), high = safe->LocalToScreen(area.Max());
    // The way back from ScriptToScreen, without its last flip. If the area spans pixels 100 to 500
    // and is 1000 units wide, pixel x 300 becomes 500. For y the distance is taken from the upper
    // edge, so it grows downwards.
    auto reference = [&](Vec2 pixel) {
        return Vec2{(pixel.x - low.x) / (high.x - low.x) * area.width,
                    (high.y - pixel.y) / (high.y - low.y) * area.height};
    };
    engine::Json nodes = engine::Json::array();
    // A std::function, since the lambda has to call itself. It skips the same inactive and
    // destroyed branches as the searches do, so what is listed can be found by tap-node.
    std::function<void(Node*)> visit = [&](Node* node) {
        if (!node->ActiveSelf() || node->IsDestroyed()) return;
        const engine::ui::Rect& rect = node->GetRect();
        // Flipping y gives the lower corner the larger value, so the entry takes the smaller of
        // each pair as its top left and absolute differences as its size.
        const Vec2 a = reference(node->LocalToScreen(rect.Min())), b = reference(node->LocalToScreen(rect.Max()));
        engine::Json entry = {{"name", node->Name},
                              {"x", engine::ShortFloat(std::min(a.x, b.x))},
                              {"y", engine::ShortFloat(std::min(a.y, b.y))},
                              {"width", engine::ShortFloat(std::abs(b.x - a.x))},
                              {"height", engine::ShortFloat(std::abs(b.y - a.y))}};
        if (auto* text = node->GetComponent<engine::ui::Text>()) entry["text"] = ShownText(*text);
        // Set after the plain text, so a node with both components reports what its input field
        // holds.
        if (auto* field = node->GetComponent<engine::ui::InputField>()) entry["text"] = field->GetText();
        auto* selectable = node->GetComponent<engine::ui::Selectable>();
        entry["taps"] = selectable != nullptr && selectable->IsInteractable();
        nodes.push_back(std::move(entry));
        for (int i = 0; i < node->ChildCount(); ++i) visit(node->Child(i));
    };
    for (engine::ui::Canvas* canvas : stage.Canvases()) visit(canvas->Root());
    std::ofstream out(path);
    // Texts may hold invalid UTF-8 (shown as U+FFFD); DumpJson writes it so instead of throwing.
    out << engine::DumpJson(engine::Json{{"nodes", std::move(nodes)}}, 2) << "\n";
    // A file that could not be opened is noticed here too: the stream stays failed through the
    // write.
    if (!out) return Fail("cannot write the interface to " + path);
    return true;
}

bool ScriptDriver::TapSector(int id) {
    // Looked up by the island's own id rather than by node name, so the command fails at once if
    // the current level has no such sector.
    presentation::SectorView* view = scene.Game().Ui().IslandView().ViewOf(id);
    if (!view) return Fail("no sector " + std::to_string(id) + " on this island");
    scene.GetStage().Layout();
    scene.GetStage().Events().Tap(view->Fill());
    return true;
}

bool ScriptDriver::DragSector(int from, int to) {
    auto& island = scene.Game().Ui().IslandView();
    presentation::SectorView* start = island.ViewOf(from);
    presentation::SectorView* end = island.ViewOf(to);
    // Names the first id that is missing: from when its view was not found, otherwise to.
    if (!start || !end) return Fail("no sector " + std::to_string(start ? to : from) + " on this island");
    scene.GetStage().Layout();
    auto& events = scene.GetStage().Events();
    // Both points are worked out before the press, after the layout above, and the drag is sent
    // whole within this frame.
    DragNow(events.NodeToScreen(start->Fill()), events.NodeToScreen(end->Fill()));
    return true;
}

bool ScriptDriver::TypeFile(const std::string& path) {
    // The file is read when the command runs, not when the script is parsed, so a wait-file before
    // it can wait for another program to write it.
    std::optional<std::string> text = FirstLine(path);
    if (!text) return Fail("cannot read a line from " + path);
    scene.GetStage().Events().TypeText(*text);
    return true;
}

bool ScriptDriver::TakeIsland() {
    battle::GameController& game = scene.Game().Game();
    // A solo battle or one this game hosts will do. A paused battle is refused, as is a
    // multiplayer one hosted elsewhere.
    if (game.State != battle::GameState::Playing || (game.Multiplayer && !game.IsHost))
        return Fail("take-island needs a running battle that this game simulates");
    // Strong enough that no march still under way takes a sector back.
    game.TakeIsland(100);
    return true;
}

// Goes through the scene's own event handler, so a scripted key takes the same path as a real one:
// the interface may handle it first, unless a text box is being edited. Only the press is sent, no
// release.
void ScriptDriver::PressKey(SDL_Keycode key) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.state = SDL_PRESSED;
    event.key.keysym.sym = key;
    event.key.keysym.scancode = SDL_GetScancodeFromKey(key);
    scene.HandleEvent(event);
}

bool ScriptDriver::Screenshot(const std::string& path) {
    // Step runs ahead of the frame's update and drawing, so without this the picture would miss
    // what the commands just before it did.
    scene.DrawNow();
    if (!loop.SaveScreenshot(path)) return Fail("cannot write the screenshot " + path);
    return true;
}

// Writes the battle as JSON for a script's checks or for another program that waits for the file.
// It only reads the controller, so the game goes on unchanged.
bool ScriptDriver::WriteState(const std::string& path) {
    battle::GameController& game = scene.Game().Game();
    engine::Json state;
    state["state"] = StateName(game.State);
    // The level on the island, as the HUD names it; the saved one moves on as soon as a level is won.
    state["level"] = game.Rules.Level;
    state["savedLevel"] = game.Save.level;
    state["gold"] = engine::ShortFloat(game.Gold());
    state["points"] = game.Save.points;
    state["multiplayer"] = game.Multiplayer;
    state["host"] = game.IsHost;
    state["me"] = OwnerName(game.Me);
    state["humanMask"] = game.Rules.HumanMask;
    state["winner"] = OwnerName(game.LastWinner);
    state["victory"] = game.LastResultVictory;
    // An absent reason is written as an empty string, so the key is there in every state file.
    state["endReason"] = game.LastEndReason.value_or("");
    engine::Json sectors = engine::Json::array();
    for (const battle::Sector& sector : game.Map.Sectors)
        sectors.push_back({{"id", sector.Id},
                           {"col", sector.Col},
                           {"row", sector.Row},
                           {"owner", OwnerName(sector.Owner)},
                           {"kind", static_cast<int>(sector.Kind)},
                           {"walls", sector.FortLevel},
                           {"building", sector.BuildTimer > 0},
                           {"troops", engine::ShortFloat(sector.Troops)}});
    state["sectors"] = std::move(sectors);
    engine::Json marches = engine::Json::array();
    // Marches refer to their ends by sector id, the same ids as in the sectors list.
    for (const battle::March& march : game.Marches())
        marches.push_back({{"id", march.Id},
                           {"owner", OwnerName(march.Owner)},
                           {"troops", engine::ShortFloat(march.Troops)},
                           {"from", march.From->Id},
                           {"to", march.To->Id}});
    state["marches"] = std::move(marches);

    std::ofstream out(path);
    out << state.dump(2) << "\n";
    if (!out) return Fail("cannot write the state to " + path);
    return true;
}

// Returns false so that a command can end with "return Fail(...)", which also stops Step's loop.
// The line printed is that of the command executed last, the one that started the wait if a wait
// ran out.
bool ScriptDriver::Fail(const std::string& message) {
    std::cerr << "brakmoor: " << file << ":" << line << ": " << message << "\n";
    Finish(1);
    return false;
}

void ScriptDriver::Finish(int status) {
    // Set before the callback, so a Step that comes during or after it does nothing.
    finished = true;
    finish(status);
}

}  // namespace app
