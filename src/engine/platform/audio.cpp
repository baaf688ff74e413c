/*
 * Turns PCM samples and WAV files into clips and plays them through one SDL output device. The
 * loaders end in FromFloat, which builds the data that copies of a clip then share. Play and
 * OpenStream open the device on demand, and from then on SDL's audio thread calls Fill, which has
 * the mixer write each block. Game calls and that thread meet only in the mixer, whose mutex
 * guards what both touch.
 */
#include "engine/platform/audio.h"

#include <SDL.h>

#include <algorithm>

#include "engine/log.h"
#include "engine/paths.h"

namespace engine {

namespace {
// Name() returns a reference, so a clip without data needs a string that outlives the call.
const std::string kNoName;
}

AudioClip AudioClip::FromFloat(std::span<const float> samples, int rate, int channels, std::string name) {
    AudioClip clip;
    if (rate <= 0 || channels <= 0) return clip;
    auto data = std::make_shared<Data>();
    // Integer division cuts to whole frames: 7 stereo samples give 7 / 2 * 2 = 6. The check above
    // keeps the divisor from being zero.
    std::size_t count = samples.size() / channels * channels;
    data->samples.resize(count);
    std::transform(samples.begin(), samples.begin() + count, data->samples.begin(),
                   [](float s) { return std::clamp(s, -1.0f, 1.0f); });
    data->rate = rate;
    data->channels = channels;
    data->name = std::move(name);
    clip.data_ = std::move(data);
    return clip;
}

AudioClip AudioClip::FromInt16(std::span<const std::int16_t> samples, int rate, int channels,
                               std::string name) {
    std::vector<float> floats(samples.size());
    // Dividing by 32768 maps -32768 to exactly -1, while 32767 lands just below 1.
    std::transform(samples.begin(), samples.end(), floats.begin(),
                   [](std::int16_t s) { return static_cast<float>(s) / 32768.0f; });
    return FromFloat(floats, rate, channels, std::move(name));
}

std::optional<AudioClip> AudioClip::LoadWav(const std::filesystem::path& file) {
    SDL_AudioSpec wav{};
    Uint8* buffer = nullptr;
    Uint32 length = 0;
    if (!SDL_LoadWAV(file.string().c_str(), &wav, &buffer, &length)) {
        Log::Warn("cannot read sound " + file.string() + ": " + SDL_GetError());
        return std::nullopt;
    }
    // Whatever the file holds becomes float samples at the file's own rate and channel count.
    SDL_AudioCVT cvt{};
    int built = SDL_BuildAudioCVT(&cvt, wav.format, wav.channels, wav.freq, AUDIO_F32SYS, wav.channels,
                                  wav.freq);
    if (built < 0) {
        Log::Warn("cannot convert sound " + file.string() + ": " + SDL_GetError());
        SDL_FreeWAV(buffer);
        return std::nullopt;
    }
    // SDL converts in place, so the buffer must hold the grown result: 1000 bytes of 16-bit
    // samples become 2000 bytes of float. The WAV buffer has no such room, hence the copy.
    std::vector<Uint8> work(static_cast<std::size_t>(length) * std::max(1, cvt.len_mult));
    std::copy(buffer, buffer + length, work.begin());
    SDL_FreeWAV(buffer);
    cvt.buf = work.data();
    cvt.len = static_cast<int>(length);
    if (built > 0 && SDL_ConvertAudio(&cvt) != 0) {
        Log::Warn("cannot convert sound " + file.string() + ": " + SDL_GetError());
        return std::nullopt;
    }
    // When the file already holds floats, built is 0 and the conversion is skipped. len_cvt is
    // then still 0, so the loaded length counts instead.
    std::size_t bytes = built > 0 ? static_cast<std::size_t>(cvt.len_cvt) : length;
    std::span<const float> samples(reinterpret_cast<const float*>(work.data()), bytes / sizeof(float));
    return FromFloat(samples, wav.freq, wav.channels, file.stem().string());
}

std::optional<AudioClip> AudioClip::LoadResource(const std::string& name) {
    auto file = FindResource(name, {".wav", ".WAV"});
    if (!file) {
        Log::Warn("no sound resource '" + name + "' in " + AssetsFolder().string());
        return std::nullopt;
    }
    auto clip = LoadWav(*file);
    if (clip) {
        // Clip data is const once made, so renaming builds a new Data, samples included. The clip
        // then carries the resource name asked for, not the file stem that LoadWav gave it.
        auto data = std::make_shared<Data>(*clip->data_);
        data->name = name;
        clip->data_ = std::move(data);
    }
    return clip;
}

const std::string& AudioClip::Name() const {
    return data_ ? data_->name : kNoName;
}

std::span<const float> AudioClip::Samples() const {
    return data_ ? std::span<const float>(data_->samples) : std::span<const float>();
}

AudioOutput::~AudioOutput() {
    Close();
}

// Runs on SDL's audio thread. SDL counts bytes and the mixer counts frames: 8192 bytes are 2048
// floats, or 1024 stereo frames.
void AudioOutput::Fill(void* self, std::uint8_t* stream, int bytes) {
    auto* output = static_cast<AudioOutput*>(self);
    std::size_t frames = static_cast<std::size_t>(bytes) / sizeof(float) /
                         static_cast<std::size_t>(std::max(1, output->mixer_.Channels()));
    output->mixer_.Mix(reinterpret_cast<float*>(stream), frames);
}

bool AudioOutput::Open() {
    if (device_) return true;
    // A failure is remembered, so later sounds neither retry nor warn again until Close clears the
    // flag.
    if (failed_) return false;
    if (!SDL_WasInit(SDL_INIT_AUDIO)) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            Log::Warn(std::string("no sound: ") + SDL_GetError());
            failed_ = true;
            return false;
        }
        // Remembers that this object started the subsystem, so Close does not shut down audio that
        // other code started.
        startedAudio_ = true;
    }
    SDL_AudioSpec want{}, have{};
    want.freq = 48000;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = [](void* self, Uint8* stream, int bytes) { Fill(self, stream, bytes); };
    want.userdata = this;
    // SDL converts the sample format for us; rate and channel count the mixer converts itself.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have,
                                  SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
    if (!device_) {
        Log::Warn(std::string("no sound: cannot open an audio device: ") + SDL_GetError());
        failed_ = true;
        if (startedAudio_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
        startedAudio_ = false;
        return false;
    }
    // A device opens paused. The mixer must learn the real format before the unpause below starts
    // the callbacks, or the first block would be laid out for the wrong rate or channel count.
    mixer_.SetFormat(have.freq, have.channels);
    SDL_PauseAudioDevice(device_, 0);
    Log::Info(std::string("sound on ") + SDL_GetCurrentAudioDriver() + ", " + std::to_string(have.freq) +
              " Hz, " + std::to_string(have.channels) + " channels");
    return true;
}

void AudioOutput::Play(const AudioClip& clip, float volume) {
    if (clip.Empty() || !Open()) return;
    mixer_.Play(clip, volume);
}

std::shared_ptr<AudioStream> AudioOutput::OpenStream(double seconds) {
    // Opening comes first because it may change the mixer's rate and channels, which the stream
    // takes over for good. Half a second at 48000 Hz gives room for 24000 frames. If opening
    // failed, the mixer never gets the stream, and the stream's own limit discards old samples.
    const bool open = Open();
    auto stream = std::make_shared<AudioStream>(
        mixer_.Rate(), mixer_.Channels(), static_cast<std::size_t>(std::max(0.0, seconds) * mixer_.Rate()));
    if (open) mixer_.AddStream(stream);
    return stream;
}

// The device closes first, so no callback is running when the voices go. The SDL_WasInit checks
// matter when SDL has already shut down, as can happen when the static output is destroyed at
// exit.
void AudioOutput::Close() {
    if (device_ && SDL_WasInit(SDL_INIT_AUDIO)) SDL_CloseAudioDevice(device_);
    device_ = 0;
    mixer_.StopAll();
    if (startedAudio_ && SDL_WasInit(SDL_INIT_AUDIO)) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    startedAudio_ = false;
    failed_ = false;
}

AudioOutput& Audio() {
    // Built on the first call and destroyed at program exit, where the destructor runs Close.
    static AudioOutput output;
    return output;
}

}  // namespace engine
