#pragma once

#include "platform/RexLibrary.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <optional>
#include <vector>

namespace kalvo
{

/** A REX loop made into plain audio: the slices rendered back to back. */
struct RexLoop
{
    juce::AudioBuffer<float> audio; // 1 or 2 channels
    double sampleRate = 44100.0; // the rate it was rendered at
    std::vector<std::int64_t> slicePositions; // start frame of each slice, in slice order
    double tempo = 120.0; // BPM
    int timeSignatureNumerator = 4, timeSignatureDenominator = 4;
};

/** Loads REX loops through the REX library the engine host started.

    The library reads the format; what it reports about a file (channels,
    slice count and lengths) is checked before any audio memory is taken:
    files above maxFileBytes, loops of more than maxSlices slices, negative
    slice lengths and loops longer than the decoded size limit are refused
    with a reason. A slice that fails to render stays silent.

    Message thread only. The host calls initialiseSdk when it starts and
    shutdownSdk when it goes; load fails with a message in between when the
    library is missing.
*/
class RexFileLoader
{
public:
    /** Starts the library and makes it the one load uses; true when it runs. */
    static bool initialiseSdk (RexLibrary&);
    static void shutdownSdk();
    static bool isReady() noexcept;

    /** The loop at the output rate, or nothing (the reason in error and in the log). */
    static std::optional<RexLoop> load (const juce::File&, double outputSampleRate, juce::String* error = nullptr);

    /** The same for a file's bytes held in memory; name is what messages call it. */
    static std::optional<RexLoop> loadFromMemory (const void* data, size_t numBytes, const juce::String& name,
                                                  double outputSampleRate, juce::String* error = nullptr);

    static constexpr juce::int64 maxFileBytes = 64 * 1024 * 1024;
    static constexpr int maxSlices = 4096;
};

} // namespace kalvo
