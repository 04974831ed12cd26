/*
 * Feeds interleaved stereo through a SoundTouch pipeline that resamples at a fixed rate and
 * stretches at a variable tempo. prepare builds and primes a new pipeline and installs it only
 * when it is ready; before that, the audio calls do nothing or return 0. Afterwards the caller
 * puts source frames in and takes out what has become available.
 */
#include "engine/dsp/TimeStretcher.h"

#include <soundtouch/SoundTouch.h>

#include <vector>

namespace kalvo::engine
{

namespace
{
// Shorter overlap-add sequences than the library's defaults keep drum hits
// within about 12 ms of their place at any speed.
constexpr int sequenceMs = 40;
constexpr int seekWindowMs = 15;
constexpr int overlapMs = 8;
constexpr int primingSeconds = 2;
} // namespace

TimeStretcher::Mode TimeStretcher::checkModeAvailable (int storedMode) noexcept
{
    // Only the stored value 0 disables stretching; 1, 4 or -1 all give defaultMode.
    return storedMode == (int) Mode::disabled ? Mode::disabled : Mode::defaultMode;
}

TimeStretcher::TimeStretcher() = default;
TimeStretcher::~TimeStretcher() = default;

void TimeStretcher::prepare (double sourceSampleRate, double outputSampleRate, int maxBlockSize)
{
    auto st = std::make_unique<soundtouch::SoundTouch>();
    st->setChannels ((juce::uint32) numChannels);
    st->setSampleRate ((juce::uint32) juce::jmax (1, juce::roundToInt (sourceSampleRate)));
    // A 48000 Hz source for a 44100 Hz output gives about 1.088 source frames per output frame,
    // which keeps the pitch right.
    st->setRate (outputSampleRate > 0.0 ? sourceSampleRate / outputSampleRate : 1.0);
    st->setSetting (SETTING_SEQUENCE_MS, sequenceMs);
    st->setSetting (SETTING_SEEKWINDOW_MS, seekWindowMs);
    st->setSetting (SETTING_OVERLAP_MS, overlapMs);
    st->setSetting (SETTING_USE_QUICKSEEK, 1);

    // Runs the extremes once so that every buffer inside has grown to its
    // largest size before the audio thread uses it; clear() keeps the memory.
    const auto chunk = juce::jmax (512, maxBlockSize);
    std::vector<float> in ((size_t) (chunk * numChannels), 0.0f), out ((size_t) (chunk * numChannels * 32));
    const auto framesToRun = (int) (sourceSampleRate * primingSeconds);

    // High speed takes in the most source per step; low speed puts out the most, about 16 frames
    // for each one fed at equal rates.
    for (auto speed : { maxSpeed, minSpeed, 1.0 })
    {
        st->setTempo (speed);

        for (int done = 0; done < framesToRun; done += chunk)
        {
            st->putSamples (in.data(), (juce::uint32) chunk);

            while (st->numSamples() > (juce::uint32) chunk * 4)
                st->receiveSamples (out.data(), (juce::uint32) chunk);
        }
    }

    st->clear();
    st->setTempo (1.0);
    // Has to match the new pipeline's tempo, or setSpeed could skip a change that is needed.
    currentSpeed = 1.0;
    stretcher = std::move (st);
}

void TimeStretcher::reset() noexcept
{
    if (stretcher != nullptr)
        stretcher->clear();
}

void TimeStretcher::setSpeed (double speed) noexcept
{
    // NaN and both infinities become 1.0 rather than an edge of the range; 40 becomes 16.
    speed = juce::jlimit (minSpeed, maxSpeed, std::isfinite (speed) ? speed : 1.0);

    if (stretcher != nullptr && speed != currentSpeed)
    {
        stretcher->setTempo (speed);
        currentSpeed = speed;
    }
}

void TimeStretcher::putSamples (const float* interleaved, int numFrames) noexcept
{
    if (stretcher != nullptr && numFrames > 0)
        stretcher->putSamples (interleaved, (juce::uint32) numFrames);
}

int TimeStretcher::getNumFramesAvailable() const noexcept
{
    return stretcher != nullptr ? (int) stretcher->numSamples() : 0;
}

int TimeStretcher::receiveSamples (float* interleaved, int numFrames) noexcept
{
    if (stretcher == nullptr || numFrames <= 0)
        return 0;

    return (int) stretcher->receiveSamples (interleaved, (juce::uint32) numFrames);
}

} // namespace kalvo::engine
