#pragma once

namespace engine {

// The two clocks of the game. Game time is scaled by TimeScale and stands still at scale 0
// (a paused single-player battle); real time is never scaled (interface animation, server waits).
class FrameTime {
  public:
    // Advances both clocks by one frame of `realStep` seconds.
    void Advance(double realStep);

    double GameTime() const { return gameTime_; }
    double RealTime() const { return realTime_; }
    double DeltaTime() const { return delta_; }
    double UnscaledDeltaTime() const { return unscaledDelta_; }
    long FrameCount() const { return frames_; }
    float TimeScale() const { return timeScale_; }
    void SetTimeScale(float scale) { timeScale_ = scale < 0 ? 0 : scale; }
    // Whether frames advance by a fixed step instead of the wall clock (headless runs). Work done beside
    // the frame loop on other threads (decoding a video) then waits for the frames, so such runs repeat.
    bool FixedStep() const { return fixedStep_; }
    void SetFixedStep(bool fixed) { fixedStep_ = fixed; }

  private:
    double gameTime_ = 0, realTime_ = 0, delta_ = 0, unscaledDelta_ = 0;
    float timeScale_ = 1;
    bool fixedStep_ = false;
    long frames_ = 0;
};

// The frame time of the process, advanced by the frame loop (or by a test).
FrameTime& Time();

}  // namespace engine
