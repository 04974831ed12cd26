#pragma once

#include "base/TryLock.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <limits>

namespace kalvo
{

/** The project's click: an accented click on the first beat of each bar and a
    normal one on the others, added into the master output after the mastering
    chain. Negative beat positions are the count-in, which clicks even with the
    metronome switched off.

    Threads: the settings are relaxed atomics written by the clock and message
    threads; prepare runs on the message thread and hands its clicks over
    through a spin lock that render (audio thread) only ever tries. Neither
    allocates: the clicks are fixed arrays.
*/
class Metronome
{
public:
    static constexpr int maxClickSamples = 8192;
    static constexpr double accentHz = 1800.0, accentMs = 35.0, normalHz = 1200.0, normalMs = 25.0;
    static constexpr float accentGain = 0.6f, normalGain = 0.35f, defaultGain = 0.75f;

    struct Click
    {
        std::array<float, maxClickSamples> samples {};
        int length = 0;
    };

    Metronome();

    void setEnabled (bool b) noexcept { enabled.store (b, std::memory_order_relaxed); }
    bool isEnabled() const noexcept { return enabled.load (std::memory_order_relaxed); }
    /** Clamped to 0..1; a non-finite value leaves the gain as it is. */
    void setGain (float) noexcept;
    float getGain() const noexcept { return gain.load (std::memory_order_relaxed); }
    /** Values below 2 become 1 (every beat an accent). */
    void setBeatsPerBar (int) noexcept;
    int getBeatsPerBar() const noexcept { return beatsPerBar.load (std::memory_order_relaxed); }
    /** Clock thread: the beat and tempo at each clock step, and whether the transport runs. */
    void setBeatPosition (double beats) noexcept { beatPosition.store (beats, std::memory_order_relaxed); }
    void setTempo (double bpm) noexcept { tempo.store (bpm, std::memory_order_relaxed); }
    double getTempo() const noexcept { return tempo.load (std::memory_order_relaxed); }
    void setRunning (bool r) noexcept { running.store (r, std::memory_order_relaxed); }

    /** Message thread: builds the clicks for a sample rate; render picks them up. */
    void prepare (double sampleRate) noexcept;

    /** Audio thread: adds the clicks that fall in the block into every channel of
        [start, start + numSamples). Silent while the clicks were made for another rate. */
    void render (juce::AudioBuffer<float>&, int startSample, int numSamples, double sampleRate) noexcept;

    /** Fills a click (sine with a 1 ms attack and an exponential decay) and returns its length. */
    static int makeClick (Click&, double sampleRate, double hz, double ms, float level) noexcept;

private:
    enum Playing
    {
        none,
        accent,
        normal
    };

    void mix (juce::AudioBuffer<float>&, int startSample, int from, int to) noexcept;

    std::atomic<bool> enabled { false }, running { false }, ready { false };
    std::atomic<float> gain { defaultGain };
    std::atomic<int> beatsPerBar { 4 };
    std::atomic<double> beatPosition { 0.0 }, tempo { 120.0 };

    TryLock pendingLock; // the clicks below; the audio thread only tries it
    Click pendingAccent, pendingNormal;
    double pendingRate = 0.0;

    Click activeAccent, activeNormal;
    double activeRate = 0.0;
    Playing playing = none;
    int readPosition = 0;
    std::int64_t lastScheduledBeat = std::numeric_limits<std::int64_t>::min();
    bool wasRunning = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Metronome)
};

} // namespace kalvo
