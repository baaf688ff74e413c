/*
 * Turns each battle outcome into sounds, bursts, shockwaves and floating text on the Output it was
 * given. Show picks the effect by kind and hands captures, held sectors and attacks to their own
 * methods, because those depend on whether the local player (`Me`) is the one acting (`By`) or the
 * one acted on (`Against`). The only state kept between outcomes is the time of the last attack on
 * either side, which spaces out the attack sounds.
 */
#include "presentation/battle/battle_effects.h"

#include "engine/frame_time.h"

namespace presentation {

using battle::Outcome;
using battle::Owner;
using battle::OwnerColor;

namespace {

// "+12". Built by appending: GCC 12 warns falsely about "+" + std::to_string(n) in optimised builds.
std::string Plus(int n) {
    std::string text = "+";
    text += std::to_string(n);
    return text;
}

}  // namespace

// An empty `realTime` falls back to the engine's real clock; passing a function lets the caller
// control the spacing of attack sounds.
BattleEffects::BattleEffects(Output& output, std::function<double()> realTime)
    : output(output), realTime(realTime ? std::move(realTime) : [] { return engine::Time().RealTime(); }) {}

// Where must be set for each kind that draws at a sector; Sent, Tapped, Attacked, Won and Lost do
// not read it.
void BattleEffects::Show(const Outcome& o) {
    switch (o.What) {
        case Outcome::Kind::Begun:
            output.Shockwave(o.Where->Pos, OwnerColor(o.Me), 260);
            break;
        case Outcome::Kind::Captured:
            Captured(o);
            break;
        case Outcome::Kind::Held:
            Held(o);
            break;
        case Outcome::Kind::Attacked:
            Attacked(o);
            break;
        case Outcome::Kind::Sent:
            output.PlaySound(Sfx::Kind::Send, 0.35f);
            break;
        case Outcome::Kind::Tapped:
            output.PlaySound(Sfx::Kind::Tap, 0.3f);
            break;
        case Outcome::Kind::PointsEarned:
            // Off the sector's centre, where "Defended!" rises at the same moment.
            output.FloatText({o.Where->Pos.x, o.Where->Pos.y + 40}, Plus(o.Amount) + " pts",
                             Palette::GoldDeep, 38);
            break;
        case Outcome::Kind::WallsStarted:
            output.PlaySound(Sfx::Kind::Build, 0.5f);
            output.FloatText(o.Where->Pos, "Building walls", Palette::Gold, 34);
            break;
        case Outcome::Kind::WallsBuilt:
            output.Burst(o.Where->Pos, Palette::Gold, 10, 80);
            // The burst shows for any builder, but the sound is kept for the player's own walls.
            if (o.By == o.Me) output.PlaySound(Sfx::Kind::Build, 0.5f);
            break;
        case Outcome::Kind::TaxCollected:
            output.FloatText(o.Where->Pos, "+tax", Palette::Gold, 30);
            output.PlaySound(Sfx::Kind::Coin, 0.2f);
            break;
        case Outcome::Kind::Rallied:
            output.Burst(o.Where->Pos, OwnerColor(o.By), 16, 110);
            output.FloatText(o.Where->Pos, Plus(o.Amount) + " troops", OwnerColor(o.By), 44);
            output.PlaySound(Sfx::Kind::Capture, 0.5f);
            break;
        case Outcome::Kind::Won:
            output.PlaySound(Sfx::Kind::Victory, 0.6f);
            break;
        case Outcome::Kind::Lost:
            output.PlaySound(Sfx::Kind::Lose, 0.6f);
            break;
    }
}

// A capture between two other sides is drawn but stays silent.
void BattleEffects::Captured(const Outcome& o) {
    output.Shockwave(o.Where->Pos, OwnerColor(o.By), 260);
    output.Burst(o.Where->Pos, OwnerColor(o.By), 12, 110);
    if (o.By == o.Me) {
        output.PlaySound(Sfx::Kind::Capture, 0.45f);
    } else if (o.Against == o.Me) {
        output.PlaySound(Sfx::Kind::Lose, 0.4f);
    }
}

void BattleEffects::Held(const Outcome& o) {
    output.Pop(*o.Where, 0.9f, 0.25f);
    if (o.Against == o.Me) {
        output.FloatText(o.Where->Pos, "Defended!", Palette::Leaf, 36);
    } else if (o.By == o.Me) {
        output.PlaySound(Sfx::Kind::Lose, 0.25f);
    }
}

// Another side's attack is a gunshot close by; the player's own is heard from afar, and only against
// another side's land.
void BattleEffects::Attacked(const Outcome& o) {
    const double now = realTime();
    if (o.By != o.Me) {
        // A skipped attack leaves the time alone, so a steady stream still sounds once per gap.
        // With a gap of 1 second and a shot heard at 10.0, an attack at 10.6 is silent and one at
        // 11.2 is heard.
        if (now - lastTheirAttack < TheirAttackGap) return;
        lastTheirAttack = now;
        output.PlaySound(Sfx::Kind::Gunshot, 0.9f);
        return;
    }
    if (now - lastMyAttack < MyAttackGap) return;
    // Noted before the neutral check, so an attack on neutral land makes no sound yet still starts
    // the gap.
    lastMyAttack = now;
    if (o.Against != Owner::Neutral) output.PlaySound(Sfx::Kind::FromDistance, 1);
}

}  // namespace presentation
