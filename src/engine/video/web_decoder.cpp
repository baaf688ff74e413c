// The browser build carries no FFmpeg (it would be most of the download): a clip ends at once with a
// reason, and the player shows what it shows for a clip that cannot play.
#include "engine/video/decoder.h"

namespace engine::video {

void StartDecoding(std::shared_ptr<DecodeJob> job) {
    std::lock_guard lock(job->mutex);
    job->error = "this build decodes no video";
    job->finished = true;
    job->changed.notify_all();
}

int RunningDecoders() {
    return 0;
}

}  // namespace engine::video
