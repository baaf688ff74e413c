#pragma once
#include <array>
#include <deque>
#include <future>
#include <memory>
#include <vector>

#include "engine/ui/effects.h"
#include "engine/ui/stage.h"
#include "engine/ui/stream_texture.h"
#include "engine/ui/text.h"
#include "engine/video/video_player.h"

namespace presentation {

// The studio logo and the game's intro, played once at start-up over everything else. A self-contained,
// self-destroying overlay on its own canvas: a still poster until the first clip is ready, a tap anywhere
// skips, a short dip to black between the clips and a fade-out at the end, all in real time, so a paused
// game does not hold it. A clip that is missing, fails or does not start within MaxLoadSeconds is
// skipped: the intro never blocks the game, which keeps starting up underneath.
class IntroVideo : public engine::ui::Behaviour {
  public:
    static constexpr std::array<const char*, 2> Videos = {"QuellantLogo", "IntroVideo"};
    static constexpr float VideoAspect = 0.5625f;  // 9:16 portrait
    static constexpr float MaxLoadSeconds = 4.0f;
    static constexpr float DipSeconds = 0.25f;
    static constexpr float FadeSeconds = 0.4f;
    static constexpr int TargetWidth = 720, TargetHeight = 1280;
    static constexpr int SortOrder = 1000;  // above the game's interface at 0

    // The poster, read on a helper thread (decoding its PNG takes some 15 ms at 720 x 1280): the start-up
    // object asks for it first thing and hands it to Play, so the rest of the start-up runs meanwhile.
    using PosterReading = std::future<engine::ui::StreamTexturePtr>;
    static PosterReading ReadPoster();

    // Once, by the start-up object, with the saved sound setting: plays the clips of Videos that exist
    // over `stage`, showing `poster` until the first is ready. With no clip the poster alone is shown for
    // MaxLoadSeconds; with neither, nothing is shown and nullptr comes back.
    static IntroVideo* Play(engine::ui::Stage& stage, bool soundOn, PosterReading poster = ReadPoster());

    // Ends the current clip (a tap, its end, an error or the time-out): the next one after a dip, or the
    // fade-out after the last. Ignored during a dip and once the fade-out has begun.
    void Finish();

    void Update(double gameDt, double realDt) override;

    // What the overlay shows now, for tests and tools.
    const engine::video::VideoPlayer& Player() const { return *player; }
    engine::ui::RawImage* Picture() const { return picture; }
    engine::ui::Text* SkipHint() const { return skipHint; }
    engine::ui::CanvasGroup* Group() const { return group; }
    bool Finishing() const { return finishing; }
    bool Switching() const { return switching; }
    std::size_t ClipsLeft() const { return queue.size(); }

  private:
    void Begin(engine::ui::Canvas* canvas, std::vector<engine::video::VideoClip> clips, bool sound,
               engine::ui::StreamTexturePtr poster);
    void Build(engine::ui::StreamTexturePtr poster);
    void StartClip();
    void Prepared();
    void Watch(double realDt);
    void Dip(double realDt);
    void FadeOut(double realDt);

    engine::ui::Canvas* canvas = nullptr;
    engine::ui::CanvasGroup* group = nullptr;
    engine::ui::RawImage* picture = nullptr;
    std::unique_ptr<engine::video::VideoPlayer> player;
    engine::ui::StreamTexturePtr target;
    engine::ui::Text* skipHint = nullptr;
    std::deque<engine::video::VideoClip> queue;
    bool soundOn = true;
    bool finishing = false;
    bool switching = false;
    double clipTime = 0;   // since the current clip was started
    double time = 0;       // since Begin
    double stepTime = 0;   // into the dip or the fade-out
};

}  // namespace presentation
