/*
 * Builds a mono gunshot clip from a set of shape numbers. Synthesise makes filtered noise and a
 * falling sine thump sample by sample, then runs three passes over the whole buffer: echo,
 * fade-out and normalising. Normalising has to come last, because the echo and the fade both
 * change the loudest sample.
 */
#include "gunshot.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/random.h"

namespace sfx_generator {

ShotShape Gunshot() {
    return {.seconds = 0.45f,
            .attack = 0.0006f,
            .crackDecay = 0.045f,
            .tailDecay = 0.12f,
            .tailLevel = 0.18f,
            .cutoffStart = 9000,
            .cutoffEnd = 700,
            .thumpStart = 150,
            .thumpEnd = 55,
            .thumpLevel = 0.55f,
            .echoDelay = 0,
            .echoLevel = 0,
            .peak = 0.9f,
            .seed = 7};
}

ShotShape FromDistance() {
    return {.seconds = 1.2f,
            .attack = 0.004f,
            .crackDecay = 0.11f,
            .tailDecay = 0.38f,
            .tailLevel = 0.3f,
            .cutoffStart = 2200,
            .cutoffEnd = 260,
            .thumpStart = 90,
            .thumpEnd = 35,
            .thumpLevel = 0.45f,
            .echoDelay = 0.19f,
            .echoLevel = 0.35f,
            .peak = 0.5f,
            .seed = 11};
}

std::vector<float> Synthesise(const ShotShape& shape) {
    const int n = static_cast<int>(shape.seconds * kRate);
    std::vector<float> out(static_cast<size_t>(n));
    engine::SeededRandom random(shape.seed);
    const double twoPi = 2 * std::numbers::pi;
    double low = 0, thumpPhase = 0;
    for (int i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double attack = std::min(1.0, t / shape.attack);
        // Falls from 1 towards 0 and drives the loudness, the filter and the thump pitch together.
        // For Gunshot, at t = 0.045 s it is about 0.37, so the cutoff is down from 9000 to about
        // 3750 Hz.
        const double crack = std::exp(-t / shape.crackDecay);
        const double envelope = attack * (crack + shape.tailLevel * std::exp(-t / shape.tailDecay));
        // The filter closes with the burst, so the shot turns from a crack into a rumble.
        const double cutoff = shape.cutoffEnd + (shape.cutoffStart - shape.cutoffEnd) * crack;
        // One-pole low-pass: low moves a fraction of the way to each new noise value, about 0.72
        // at 9000 Hz and 0.09 at 700 Hz.
        low += (1 - std::exp(-twoPi * cutoff / kRate)) * (random.Range(-1.0f, 1.0f) - low);
        const double thumpHz = shape.thumpEnd + (shape.thumpStart - shape.thumpEnd) * crack;
        // The phase is summed step by step so the pitch can fall without jumps in the wave.
        thumpPhase += twoPi * thumpHz / kRate;
        const double thump =
            shape.thumpLevel * attack * std::exp(-t / (1.5 * shape.crackDecay)) * std::sin(thumpPhase);
        out[static_cast<size_t>(i)] = static_cast<float>(envelope * low * 3 + thump);
    }
    const int echo = static_cast<int>(shape.echoDelay * kRate);
    // Runs from the end backwards so each source sample is still without echo, giving a single
    // repeat.
    if (echo > 0)
        for (int i = n - 1; i >= echo; --i)
            out[static_cast<size_t>(i)] += shape.echoLevel * out[static_cast<size_t>(i - echo)];
    // The last milliseconds fade out so the clip never ends on a click.
    const int fade = std::min(n, kRate / 50);
    for (int i = 0; i < fade; ++i) out[static_cast<size_t>(n - 1 - i)] *= static_cast<float>(i) / fade;
    float loudest = 0;
    for (float s : out) loudest = std::max(loudest, std::abs(s));
    // A silent clip is left alone, which avoids dividing by zero.
    if (loudest > 0)
        for (float& s : out) s *= shape.peak / loudest;
    return out;
}

}  // namespace sfx_generator
