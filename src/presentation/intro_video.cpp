/*
 * Plays the clips one after another over a poster on a canvas of its own, then destroys that
 * canvas. Play loads the clips, Begin builds the nodes and fills the queue, and from then on
 * Update drives everything frame by frame. Finish only raises a flag: switching while clips are
 * left in the queue, finishing once it is empty. Update then runs Dip or FadeOut, which both count
 * in stepTime.
 */
#include "presentation/intro_video.h"

#include <algorithm>

#include "engine/log.h"
#include "engine/off_thread.h"
#include "engine/ui/layout.h"
#include "engine/ui/selectable.h"
#include "engine/video/poster.h"
#include "presentation/ui_kit.h"

namespace presentation {

using engine::ui::Node;

IntroVideo::PosterReading IntroVideo::ReadPoster() {
    return std::async(engine::OffThread, [] { return engine::video::LoadPosterResource("IntroPoster"); });
}

IntroVideo* IntroVideo::Play(engine::ui::Stage& stage, bool soundOn, PosterReading poster) {
    std::vector<engine::video::VideoClip> clips;
    for (const char* name : Videos)
        if (auto clip = engine::video::VideoClip::LoadResource(name)) clips.push_back(std::move(*clip));
    // Waits if the helper thread is still decoding; loading the clips first gives it that time.
    engine::ui::StreamTexturePtr still = poster.get();
    if (clips.empty() && !still) return nullptr;
    engine::ui::Canvas* canvas = stage.AddCanvas("Intro Video", SortOrder);
    auto* intro = canvas->Root()->AddComponent<IntroVideo>();
    intro->Begin(canvas, std::move(clips), soundOn, std::move(still));
    return intro;
}

void IntroVideo::Begin(engine::ui::Canvas* overlay, std::vector<engine::video::VideoClip> clips, bool sound,
                       engine::ui::StreamTexturePtr poster) {
    canvas = overlay;
    soundOn = sound;
    queue.assign(std::make_move_iterator(clips.begin()), std::make_move_iterator(clips.end()));
    Build(std::move(poster));
    target = std::make_shared<engine::ui::StreamTexture>(TargetWidth, TargetHeight);
    player = std::make_unique<engine::video::VideoPlayer>(target);
    // A clip's end and its failure both go to Finish, so a broken clip just makes way for the
    // next.
    player->OnEndReached = [this] { Finish(); };
    player->OnError = [this](const std::string& message) {
        engine::Log::Warn("Intro video: " + message);
        Finish();
    };
    player->OnPrepared = [this] { Prepared(); };
    // With no clip (the browser's pack holds only the poster) the poster stands as long as a clip that
    // does not start would, then fades: Watch gives up on it as on that clip.
    if (!queue.empty()) StartClip();
}

void IntroVideo::Build(engine::ui::StreamTexturePtr poster) {
    canvas->MatchWidthOrHeight = 0.5f;
    Node* node = GetNode();
    group = node->AddComponent<engine::ui::CanvasGroup>();

    // Black behind everything, and the tap that skips.
    engine::ui::Image* back = UIKit::Image("Back", node, nullptr, {0, 0, 0, 1}, true);
    UIKit::Stretch(back->GetNode(), 0, 0, 0, 0);
    auto* button = back->GetNode()->AddComponent<engine::ui::Button>();
    button->Transition = engine::ui::ColorTransition::None;
    button->OnClick.AddListener([this] { Finish(); });

    // The poster, then the clips: 9:16 covering the whole screen, the overflow cropped by the screen.
    Node* pictureNode = UIKit::Rect("Picture", back->GetNode());
    picture = pictureNode->AddComponent<engine::ui::RawImage>();
    // The picture covers the button's black image, so it must let taps through.
    picture->RaycastTarget = false;
    picture->Texture = std::move(poster);
    auto* fitter = pictureNode->AddComponent<engine::ui::AspectRatioFitter>();
    fitter->Mode = engine::ui::AspectRatioFitter::AspectMode::EnvelopeParent;
    // On a 1080 x 2400 screen the picture becomes 1350 x 2400, and 135 is cropped on each side.
    fitter->AspectRatio = VideoAspect;

    skipHint = UIKit::Text("Skip", node, "Tap to skip", 30, {1, 1, 1, 0}, engine::ui::TextAnchor::MiddleRight,
                           true, true);
    UIKit::Place(skipHint->GetNode(), {1, 0}, {-170, 70}, {300, 60});
}

void IntroVideo::StartClip() {
    // Counted anew, so that each clip gets the full MaxLoadSeconds to start.
    clipTime = 0;
    player->SetClip(std::move(queue.front()));
    queue.pop_front();
    player->SetMute(!soundOn);
    // The dip before a later clip has turned the volume down to 0.
    player->SetVolume(1);
    player->Prepare();
}

void IntroVideo::Prepared() {
    // Swapped only now, so the poster stays up while the first clip loads. White undoes the black
    // that Dip leaves behind.
    picture->Texture = target;
    picture->Color = {1, 1, 1, 1};
    player->Play();
}

void IntroVideo::Finish() {
    // A second tap during a dip would otherwise restart stepTime and prolong it. With two clips,
    // the first Finish finds one queued and dips; the next finds none and fades out.
    if (finishing || switching) return;
    stepTime = 0;
    if (!queue.empty()) {
        switching = true;
        return;
    }
    finishing = true;
    // The game underneath takes the pointer from now on, while the overlay fades.
    group->BlocksRaycasts = false;
    group->Interactable = false;
}

void IntroVideo::Update(double, double realDt) {
    player->Update(realDt);
    if (switching) Dip(realDt);
    if (finishing) {
        FadeOut(realDt);
        // Watch must not follow: the last step of FadeOut destroys the canvas that holds skipHint.
        return;
    }
    Watch(realDt);
}

void IntroVideo::Watch(double realDt) {
    time += realDt;
    clipTime += realDt;
    if (!switching && !player->IsPlaying() && clipTime > MaxLoadSeconds) Finish();
    // Runs on time, not clipTime, so the hint stays up across clips: alpha is 0 until 1.5 s, 0.35
    // at 1.75 s and 0.7 from 2 s on.
    const double shown = std::clamp(2 * (time - 1.5), 0.0, 1.0);
    skipHint->Color.a = static_cast<float>(0.7 * shown);
}

void IntroVideo::Dip(double realDt) {
    stepTime += realDt;
    // 0.1 s into the 0.25 s dip, brightness and volume are both at 0.6.
    const auto v = static_cast<float>(std::max(0.0, 1 - stepTime / DipSeconds));
    picture->Color = {v, v, v, 1};
    player->SetVolume(v);
    if (stepTime < DipSeconds) return;
    picture->Color = {0, 0, 0, 1};
    player->Stop();
    StartClip();
    // Cleared last, so a Finish raised from within Stop or Prepare is ignored; a clip that failed
    // there is ended by Watch after MaxLoadSeconds.
    switching = false;
}

void IntroVideo::FadeOut(double realDt) {
    stepTime += realDt;
    const auto a = static_cast<float>(std::max(0.0, 1 - stepTime / FadeSeconds));
    group->Alpha = a;
    player->SetVolume(a);
    if (stepTime < FadeSeconds) return;
    player->Stop();
    picture->Texture = nullptr;
    target.reset();
    GetNode()->GetStage()->DestroyCanvas(canvas);
    Enabled = false;
}

}  // namespace presentation
