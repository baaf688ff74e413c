/*
 * Builds the two panels of the battle screen once, then rewrites their texts, colours and order
 * from the game's current state on each Update. The controller, the save and the rally service
 * stay the source of truth: the widgets keep no battle state of their own, and clicks go straight
 * to the controller or to the links. The faction pills are the exception to building once, as they
 * are made again when the map's sector list changes. The send slider runs both ways, since it sets
 * the controller's percentage and is also corrected from it. The Rally Call button and its click
 * handler test the same conditions separately, so a change to one usually needs the same change in
 * the other.
 */
#include "presentation/battle/hud.h"

#include <algorithm>
#include <cmath>

#include "engine/rounding.h"
#include "presentation/art.h"
#include "presentation/battle/hud_numbers.h"
#include "presentation/sfx.h"

namespace presentation {

using battle::Owner;
using engine::ui::Node;
using engine::ui::TextAnchor;

namespace {

constexpr Color ChipInk = Palette::Hex("#9A7034");
// The text on a faction's pill: rank, name and sector count.
constexpr const char* PillTextName = "T";
constexpr float Inset = 18;  // the two panels' distance from the screen's sides
// The bottom panel and its action row (the sector information takes the room above the row).
constexpr float BottomPanelHeight = 420, ActionsY = 142, ActionsHeight = 130;

int Floor(float value) {
    return static_cast<int>(std::floor(value));
}

// Without a space, find returns npos and the whole text comes back; a text that starts with a
// space gives an empty word.
std::string FirstWord(const std::string& text) {
    return text.substr(0, text.find(' '));
}

// The size markup makes the second line smaller than the button's own font, so the explanation
// fits under the title.
std::string RallyLabel(const std::string& line) {
    return "Rally Call\n<size=22>" + line + "</size>";
}

}  // namespace

// The button and slider callbacks made here capture `this`, so the Hud must stay at the same
// address for as long as its nodes can be clicked.
Hud::Hud(Node* safe, battle::GameController& game, progression::SaveData& save,
         progression::RallyService& rally, HudLinks links)
    : game(game), save(save), rally(rally), links(std::move(links)) {
    BuildTopBar(safe);
    BuildBottomPanel(safe);
}

// ---- building ----

void Hud::BuildTopBar(Node* safe) {
    topBar = UIKit::Panel("TopBar", safe, Palette::Panel)->GetNode();
    UIKit::TopStrip(topBar, 180, 14);
    topBar->SizeDelta.x = -2 * Inset;

    pauseBtn = UIKit::Button(
        "II", topBar, Palette::Grape,
        [this] {
            // Tested at the time of the click, as an empty std::function would throw when called.
            if (links.Pause) links.Pause();
        },
        40);
    UIKit::Place(pauseBtn.Background->GetNode(), {0, 1}, {66, -58}, {96, 90});
    levelText = Chip(topBar, {260, -58}, 190, Palette::Hex("#EAF1FB"), nullptr, Palette::Player, "");
    goldText = Chip(topBar, {510, -58}, 270, Palette::Hex("#FFF3D6"), Art::Coin(), ChipInk, "Gold");
    // The parent of the gold value is its chip, so the rate shares that box: the amount is aligned
    // to the left after the coin, the rate to the right.
    goldRateText = UIKit::Text("Rate", goldText->GetNode()->Parent(), "+0/s", 24, Palette::InkSoft,
                               TextAnchor::MiddleRight, true, false);
    UIKit::Stretch(goldRateText->GetNode(), 0, 0, 16, 0);
    pointsText = Chip(topBar, {810, -58}, 290, Palette::Hex("#FFF8D6"), Art::Star(), ChipInk, "Points");

    factionRow = UIKit::Rect("Factions", topBar);
    // Anchored along the whole bottom edge of the bar, so the row follows the bar's width: a size
    // of -32 leaves 16 free on either side.
    factionRow->AnchorMin = {0, 0};
    factionRow->AnchorMax = {1, 0};
    factionRow->Pivot = {0.5f, 0};
    factionRow->AnchoredPosition = {0, 12};
    factionRow->SizeDelta = {-32, 50};
    UIKit::Row(factionRow, 8);
}

engine::ui::Text* Hud::Chip(Node* parent, engine::Vec2 pos, float width, Color background,
                            engine::ui::SpritePtr icon, Color textColor, const std::string& caption) {
    Node* chip = UIKit::Image("Chip", parent, Art::Rounded(), background, false)->GetNode();
    UIKit::Place(chip, {0, 1}, pos, {width, 82});
    // Asked before the icon is moved into the picture below, because the moved-from pointer can no
    // longer answer it when the alignment is chosen.
    const bool hasIcon = icon != nullptr;
    float x = 20;
    if (hasIcon) {
        auto* picture = UIKit::Image("Icon", chip, std::move(icon), {1, 1, 1, 1}, false);
        picture->PreserveAspect = true;
        UIKit::Place(picture->GetNode(), {0, 0.5f}, {42, 0}, {56, 56});
        // The text starts to the right of the 56 wide picture instead of at the chip's edge.
        x = 76;
    }
    const bool captioned = !caption.empty();
    auto* value = UIKit::Text("Value", chip, "0", captioned ? 36 : 40, textColor,
                              hasIcon ? TextAnchor::MiddleLeft : TextAnchor::MiddleCenter, true, false);
    value->HorizontalOverflow = engine::ui::HorizontalWrapMode::Overflow;
    // With a caption the value gives up 24 at the top, where the caption's strip lies; without one
    // it uses the full height and a larger font.
    UIKit::Stretch(value->GetNode(), x, 0, 12, captioned ? 24 : 0);
    if (captioned) {
        auto* label = UIKit::Text("Caption", chip, caption, 20, textColor.WithAlpha(textColor.a * 0.75f),
                                  TextAnchor::UpperLeft, true, false);
        Node* strip = UIKit::TopStrip(label->GetNode(), 26, 6);
        // Moves just the left edge, to line the caption up with the value; the vertical offset
        // that TopStrip set is kept.
        strip->SetOffsetMin({x, strip->OffsetMin().y});
    }
    return value;
}

void Hud::BuildBottomPanel(Node* safe) {
    bottomPanel = UIKit::Panel("BottomPanel", safe, Palette::Panel)->GetNode();
    UIKit::BottomStrip(bottomPanel, BottomPanelHeight, 16);
    bottomPanel->SizeDelta.x = -2 * Inset;
    // Passes the height of the action row's upper edge, 142 + 130 / 2 = 207, above which the
    // information is laid out. Of the panel's 420 that leaves 213.
    info = std::make_unique<SectorInfoPanel>(bottomPanel, ActionsY + ActionsHeight / 2, game);

    Node* actions =
        UIKit::Place(UIKit::Rect("Actions", bottomPanel), {0.5f, 0}, {0, ActionsY}, {980, ActionsHeight});
    UIKit::Row(actions, 18);
    BuildSendSlider(actions);
    fortBtn = UIKit::Button(
        "Walls", actions, Palette::Leaf, [this] { game.Fortify(); }, 34, Art::Shield());
    UIKit::EqualShare(fortBtn.Background->GetNode());
    rallyBtn = UIKit::Button(
        "Rally Call", actions, Palette::Coral, [this] { OnRallyCall(); }, 32, Art::Star());
    UIKit::EqualShare(rallyBtn.Background->GetNode());

    hintText =
        UIKit::Text("Hint", bottomPanel, "", 28, Palette::InkSoft, TextAnchor::MiddleCenter, false, false);
    UIKit::BottomStrip(hintText->GetNode(), 50, 18);
}

void Hud::BuildSendSlider(Node* row) {
    // The face covers the whole button and the slider component is added to it further down, while
    // the visible track is a thin strip inside.
    auto* face = UIKit::Image("SendSlider", row, Art::Button(), Palette::Player, true);
    Node* control = face->GetNode();
    UIKit::SoftShadow(face, 6, 0.15f);
    UIKit::EqualShare(control);
    auto* icon = UIKit::Image("Icon", control, Art::Sword(), {1, 1, 1, 1}, false);
    icon->PreserveAspect = true;
    UIKit::Place(icon->GetNode(), {0, 1}, {40, -34}, {42, 42});
    sendLabel =
        UIKit::Text("Label", control, "Send 50%", 32, {1, 1, 1, 1}, TextAnchor::MiddleCenter, true, true);
    Node* label = UIKit::TopStrip(sendLabel->GetNode(), 52, 8);
    label->SetOffsetMin({56, label->OffsetMin().y});

    Node* strip = UIKit::Rect("Slider", control);
    strip->AnchorMin = {0, 0};
    strip->AnchorMax = {1, 0};
    // The strip ends 44 before either side of the button. The knob is 44 wide and reaches 22 past
    // the strip at the first and last stop, so it stays within the button.
    strip->SetOffsetMin({44, 14});
    strip->SetOffsetMax({-44, 58});
    auto centreLine = [](Node* node) {
        node->AnchorMin = {0, 0.5f};
        node->AnchorMax = {1, 0.5f};
        node->SizeDelta = {0, 14};
        return node;
    };
    centreLine(UIKit::Image("Track", strip, Art::Rounded(), {1, 1, 1, 0.35f}, false)->GetNode());
    Node* fillArea = centreLine(UIKit::Rect("FillArea", strip));
    Node* fill = UIKit::Stretch(
        UIKit::Image("Fill", fillArea, Art::Rounded(), {1, 1, 1, 1}, false)->GetNode(), 0, 0, 0, 0);
    // Four stops at 0, 1/3, 2/3 and 1 of the strip, the places the knob takes for the values 1 to
    // 4. A different number of stops also means changing MaxValue, the divisor here and the loop
    // in RefreshSendSlider.
    for (int i = 0; i < 4; ++i) {
        auto* tick =
            UIKit::Image("Stop" + std::to_string(25 * (i + 1)), strip, Art::Circle(), {1, 1, 1, 1}, false);
        UIKit::Place(tick->GetNode(), {static_cast<float>(i) / 3, 0.5f}, {0, 0}, {18, 18});
        sendTicks.push_back(tick);
    }
    Node* handleArea = UIKit::Stretch(UIKit::Rect("HandleArea", strip), 0, 0, 0, 0);
    auto* knob = UIKit::Image("Knob", handleArea, Art::Circle(), {1, 1, 1, 1}, false);
    knob->GetNode()->SizeDelta = {44, 0};
    UIKit::SoftShadow(knob, 4, 0.25f);
    auto* dot = UIKit::Image("Dot", knob->GetNode(), Art::Circle(), Palette::Player, false);
    UIKit::Place(dot->GetNode(), {0.5f, 0.5f}, {0, 0}, {18, 18});

    sendSlider = control->AddComponent<engine::ui::Slider>();
    sendSlider->Transition = engine::ui::ColorTransition::None;
    sendSlider->FillRect = fill;
    sendSlider->HandleRect = knob->GetNode();
    sendSlider->TargetGraphic = knob;
    sendSlider->Direction = engine::ui::SliderDirection::LeftToRight;
    // The slider counts in quarters: 1 stands for 25 percent and 4 for 100. It starts at 2, which
    // matches the label's first text, and is set without notifying so that building the panel
    // neither plays a sound nor changes the controller.
    sendSlider->MinValue = 1;
    sendSlider->MaxValue = 4;
    sendSlider->WholeNumbers = true;
    sendSlider->SetValueWithoutNotify(2);
    sendSlider->OnValueChanged.AddListener([this](float value) { OnSendChanged(value); });
}

// A step to 3 sends 75 to the controller. The refresh at the end then reads the percentage back,
// so label and ticks change at once instead of with the next Update.
void Hud::OnSendChanged(float value) {
    game.SetSendPercent(25 * engine::RoundToInt(value));
    Sfx::Play(Sfx::Kind::Tap, 0.3f);
    RefreshSendSlider();
}

// ---- the per-frame refresh ----

void Hud::Update() {
    if (game.Map.Sectors.empty()) return;
    // The address of the sector storage serves as the identity of the map. A new map could land on
    // the same address, which is why ForgetPills exists. The rebuild has to come before
    // RefreshPills, which works on the list it makes.
    if (game.Map.Sectors.data() != pillsFor) {
        pillsFor = game.Map.Sectors.data();
        RebuildFactionPills();
    }
    RefreshTexts();
    RefreshPills();
    RefreshSendSlider();
    info->Refresh();
    RefreshFortButton();
    RefreshRallyButton();
    RefreshHint();
}

void Hud::RefreshTexts() {
    // The level on the island: a victory moves the saved level on while its result is still showing.
    levelText->Value = game.Multiplayer ? "Online" : "Level " + std::to_string(game.Rules.Level);
    // Rounded down, so 99.9 gold reads as 99 and the display doesn't promise a coin that isn't
    // there yet.
    goldText->Value = std::to_string(Floor(game.Gold()));
    goldRateText->Value = std::string("+").append(FixedDecimals(game.GoldPerSecond(), 1)).append("/s");
    pointsText->Value = std::to_string(save.points);
}

void Hud::RefreshSendSlider() {
    // Brings the slider in line when the percentage was changed elsewhere. Setting it without
    // notifying matters: a notification would run OnSendChanged, which plays the tap sound, writes
    // the percentage again and calls back into this method.
    const int q = game.SendPercent() / 25;
    if (engine::RoundToInt(sendSlider->Value()) != q)
        sendSlider->SetValueWithoutNotify(static_cast<float>(q));
    sendLabel->Value =
        game.SendPercent() == 100 ? "Send All" : "Send " + std::to_string(game.SendPercent()) + "%";
    // At 50 percent q is 2, so the first two ticks are solid and the other two faded.
    for (int i = 0; i < 4; ++i) UIKit::SetAlpha(sendTicks[static_cast<size_t>(i)], i < q ? 1.0f : 0.55f);
}

void Hud::RebuildFactionPills() {
    for (int i = 0; i < factionRow->ChildCount(); ++i) factionRow->Child(i)->Destroy();
    factionPills.clear();
    std::vector<Owner> sides = game.Sides();
    const auto& sectors = game.Map.Sectors;
    // The boss gets a pill if it holds a sector when the pills are made. The pill stays after its
    // last sector falls and then shows an X like that of a beaten side.
    if (std::any_of(sectors.begin(), sectors.end(), [](const auto& s) { return s.Owner == Owner::Boss; }))
        sides.push_back(Owner::Boss);
    for (Owner side : sides) {
        auto* pill = UIKit::Image("Pill", factionRow, Art::Rounded(), Palette::OwnerColor(side), false);
        UIKit::EqualShare(pill->GetNode());
        auto* text = UIKit::Text(PillTextName, pill->GetNode(), "", 26, {1, 1, 1, 1},
                                 TextAnchor::MiddleCenter, true, false);
        UIKit::Stretch(text->GetNode(), 6, 0, 6, 0);
        // A long name shrinks the text from 26 down to 14 at the least; what still doesn't fit is
        // cut off instead of running out of the pill.
        text->ResizeTextForBestFit = true;
        text->ResizeTextMinSize = 14;
        text->ResizeTextMaxSize = 26;
        text->VerticalOverflow = engine::ui::VerticalWrapMode::Truncate;
        factionPills.push_back({side, pill, text});
    }
}

void Hud::RefreshPills() {
    struct Ranked {
        const Pill* pill;
        int count;
    };
    std::vector<Ranked> ranked;
    for (const Pill& pill : factionPills) ranked.push_back({&pill, game.CountOwned(pill.Side)});
    // Most sectors first, and on equal counts the player's own side goes ahead. Other ties keep
    // the order of the pill list, because the sort is stable; otherwise equal sides could swap
    // places from frame to frame.
    std::stable_sort(ranked.begin(), ranked.end(), [this](const Ranked& a, const Ranked& b) {
        if (a.count != b.count) return a.count > b.count;
        return a.pill->Side == game.Me && b.pill->Side != game.Me;
    });
    for (size_t i = 0; i < ranked.size(); ++i) {
        const Owner side = ranked[i].pill->Side;
        const int n = ranked[i].count;
        std::string name;
        if (side == Owner::Boss)
            name = "Warlord";
        else if (game.Multiplayer || side == game.Me)
            name = game.SideName(side);
        else
            name = FirstWord(battle::GameController::FactionName(side));
        // The rank is the position in the sorted list, so sides with equal counts still get
        // different numbers. A side without sectors shows an X in place of its count and is faded
        // below.
        ranked[i].pill->Text->Value =
            std::to_string(i + 1) + ". " + name + " " + (n > 0 ? std::to_string(n) : std::string("X"));
        Node* node = ranked[i].pill->Image->GetNode();
        node->SetAsLastSibling();  // in rank order, whatever the row still holds from the last map
        // Pills from the sixth rank on are hidden, the player's own included. They are set again
        // on each refresh, so a side that climbs comes back into view.
        node->SetActive(static_cast<int>(i) < MaxVisiblePills);
        UIKit::SetAlpha(ranked[i].pill->Image, n <= 0 ? 0.35f : 1.0f);
    }
}

void Hud::ShowUsable(const UIKit::ButtonRef& button, Color color, bool usable) {
    // Greyed out by lightening, with a label that stays readable on the pale colour.
    if (usable)
        UIKit::FullLook(button, color);
    else
        UIKit::PaleLook(button, color, 0.45f);
}

void Hud::RefreshFortButton() {
    const battle::Sector* s = game.Selected;
    // A null selection makes this false, so FortCost below is given a real sector. At the highest
    // wall level the button goes back to its plain name, without a price.
    const bool buildable = s && s->Owner == game.Me && s->FortLevel < battle::GameController::MaxFortLevel;
    fortBtn.Label->Value = buildable ? "Walls " + std::to_string(game.FortCost(*s)) + "g" : "Walls";
    ShowUsable(fortBtn, Palette::Leaf, !game.CanFortify(s));
}

void Hud::RefreshRallyButton() {
    // An unset link counts as no: without IsOnline the button shows the offline text, and without
    // AdReady the free uses of the rally service apply.
    const bool online = links.IsOnline && links.IsOnline();
    const bool ready = links.AdReady && links.AdReady();
    // A loaded advert overrides the free uses: with none left today and a cooldown running, wait
    // still becomes 0 and left 1, so the button looks usable.
    const std::int64_t wait = ready ? 0 : rally.SecondsToWait();
    const int left = ready ? 1 : rally.LeftToday();
    // The first reason that applies is the one shown, so the order counts. An online battle comes
    // before the connection, and the used-up day before the cooldown, since waiting for the clock
    // wouldn't help then.
    if (game.Multiplayer)
        rallyBtn.Label->Value = RallyLabel("not in online battles");
    else if (!online)
        rallyBtn.Label->Value = RallyLabel("go online to use");
    else if (ready)
        rallyBtn.Label->Value = RallyLabel("watch ad: troops, gold, loot");
    else if (left == 0)
        rallyBtn.Label->Value = RallyLabel("no more today");
    else if (wait > 0)
        rallyBtn.Label->Value = RallyLabel("ready in " + progression::RallyService::Clock(wait));
    else
        rallyBtn.Label->Value = RallyLabel("free: troops, gold, loot (" + std::to_string(left) + " left)");
    const bool usable = online && !game.Multiplayer && wait == 0 && left > 0;
    ShowUsable(rallyBtn, Palette::Coral, usable);
    // Clickable during a cooldown too, so that a tap explains the wait.
    rallyBtn.Button->Interactable = online && !game.Multiplayer;
}

void Hud::RefreshHint() {
    // The two escaped bytes are a middle dot in UTF-8. The space after them has to stay: a hex
    // escape takes in the hex digits that follow, and the b of the next word is one.
    hintText->Value = game.Selected ? "Tap or drag to a glowing neighbour to send troops \xC2\xB7 builders " +
                                          std::to_string(game.BuildersBusy()) + "/" +
                                          std::to_string(game.Rules.BuilderSlots)
                                    : "Tap an enemy next to you to attack, or drag from your sector";
}

// ---- Rally Call ----

void Hud::OnRallyCall() {
    // Rally Call changes the running battle, so a click before or after it is ignored without a
    // message.
    if (game.State != battle::GameState::Playing) return;
    auto toast = [this](const std::string& message) {
        if (links.Toast) links.Toast(message, Palette::Coral);
    };
    if (game.Multiplayer) return toast("Rally Call is for solo battles, so online battles stay fair");
    if (!(links.IsOnline && links.IsOnline()))
        return toast("Rally Call needs the game to be online. Sign in from Online & Settings");
    // The advert route returns before the rally service is asked, so it doesn't use up a free
    // call. Both callbacks capture `this` and may run later, so the Hud has to live until the
    // advert has reported back.
    if (links.AdReady && links.AdReady() && links.ShowAd) {
        links.ShowAd([this] { game.ApplyRallyCall(); }, toast);
        return;
    }
    // WhyNot gives the text for the player, or nothing when a free call may be made. TryUse then
    // has to succeed before the bonus is applied, so no bonus is given without a use being taken.
    if (std::optional<std::string> reason = rally.WhyNot()) return toast(*reason);
    if (rally.TryUse()) game.ApplyRallyCall();
}

}  // namespace presentation
