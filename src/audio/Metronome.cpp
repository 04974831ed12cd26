/*
 * Synthesises two short clicks and mixes them into the audio at the samples where beats fall.
 * prepare builds a pending pair under a lock and raises ready; render copies the pair once it gets
 * the lock, finds the next beat from position and tempo, and leaves the adding to mix. A click can
 * span several blocks, so playing and readPosition carry over between calls.
 */
#include "audio/Metronome.h"

#include <cmath>
#include <numbers>

namespace kalvo
{

Metronome::Metronome() = default;

void Metronome::setGain (float g) noexcept
{
    // jlimit would let a NaN through, so it is refused here.
    if (std::isfinite (g))
        gain.store (juce::jlimit (0.0f, 1.0f, g), std::memory_order_relaxed);
}

void Metronome::setBeatsPerBar (int beats) noexcept { beatsPerBar.store (beats < 2 ? 1 : beats); }

int Metronome::makeClick (Click& click, double sampleRate, double hz, double ms, float level) noexcept
{
    // 35 ms at 48 kHz gives 1680 samples; the upper limit keeps very high rates inside the fixed
    // array.
    const auto length = juce::jlimit (1, maxClickSamples, (int) (sampleRate * ms / 1000.0));
    const auto attack = std::max (1, (int) (sampleRate * 0.001));
    const auto w = 2.0 * std::numbers::pi * hz / sampleRate;

    for (int i = 0; i < length; ++i)
    {
        const auto envelope = i < attack ? (double) i / attack : std::exp (-12.0 * (i - attack) / length);
        click.samples[(size_t) i] = (float) (std::sin (w * i) * envelope * level);
    }

    click.length = length;
    return length;
}

void Metronome::prepare (double sampleRate) noexcept
{
    if (! (sampleRate > 0.0))
        return;

    pendingLock.lock();

    makeClick (pendingAccent, sampleRate, accentHz, accentMs, accentGain);
    makeClick (pendingNormal, sampleRate, normalHz, normalMs, normalGain);
    pendingRate = sampleRate;
    pendingLock.unlock();
    ready.store (true, std::memory_order_release);
}

void Metronome::render (juce::AudioBuffer<float>& buffer, int startSample, int numSamples, double sampleRate) noexcept
{
    if (sampleRate <= 0.0 || numSamples <= 0)
        return;

    if (ready.load (std::memory_order_acquire))
    {
        if (pendingLock.tryLock())
        {
            activeAccent = pendingAccent;
            activeNormal = pendingNormal;
            activeRate = pendingRate;
            playing = none;
            // Cleared under the lock, so it cannot wipe out the signal for clicks not yet copied.
            // A failed try leaves it set, and the next block tries again.
            ready.store (false, std::memory_order_relaxed);
            pendingLock.unlock();
        }
    }

    if (activeRate != sampleRate)
    {
        playing = none;
        wasRunning = false;
        return;
    }

    if (! running.load (std::memory_order_relaxed))
    {
        wasRunning = false;
        playing = none;
        return;
    }

    const auto position = beatPosition.load (std::memory_order_relaxed);

    if (! wasRunning)
    {
        // One beat back, so that a start exactly on beat 4 still clicks it, while a start at 4.3
        // skips 4 and waits for 5.
        lastScheduledBeat = (std::int64_t) std::floor (position) - 1;
        playing = none;
        wasRunning = true;
    }

    const auto beatsPerSample = tempo.load (std::memory_order_relaxed) / 60.0 / sampleRate;
    int startOffset = -1;
    Playing startClick = none;

    if ((enabled.load (std::memory_order_relaxed) || position < 0.0) && beatsPerSample > 0.0)
    {
        const auto blockEnd = position + numSamples * beatsPerSample;
        const auto bar = (std::int64_t) beatsPerBar.load (std::memory_order_relaxed);

        for (auto b = lastScheduledBeat + 1; (double) b < blockEnd; ++b)
        {
            lastScheduledBeat = b;

            if ((double) b < position)
                continue; // already passed

            // At 120 bpm and 48 kHz a beat is 24000 samples, so beat 4 seen from 3.99 lands at
            // offset 240. Rounding can reach numSamples, hence the limit.
            startOffset =
                juce::jlimit (0, numSamples - 1, (int) std::floor (((double) b - position) / beatsPerSample + 0.5));
            // The second modulo keeps count-in beats right: with 4 beats to the bar, -1 gives 3
            // (normal) and -4 gives 0 (accent).
            startClick = ((b % bar) + bar) % bar == 0 ? accent : normal;
            break;
        }
    }

    // A click in progress plays on until the block ends or a new beat cuts it.
    mix (buffer, startSample, 0, startOffset >= 0 ? startOffset : numSamples);

    if (startOffset >= 0)
    {
        playing = startClick;
        readPosition = 0;
        mix (buffer, startSample, startOffset, numSamples);
    }
}

void Metronome::mix (juce::AudioBuffer<float>& buffer, int startSample, int from, int to) noexcept
{
    if (playing == none || from >= to)
        return;

    const auto& click = playing == accent ? activeAccent : activeNormal;
    const auto count = std::min (to - from, click.length - readPosition);
    const auto level = gain.load (std::memory_order_relaxed);

    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        buffer.addFrom (ch, startSample + from, click.samples.data() + readPosition, count, level);

    readPosition += count;

    if (readPosition >= click.length)
        playing = none;
}

} // namespace kalvo
