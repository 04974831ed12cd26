#pragma once

#include "engine/AudioFileCache.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <memory>

namespace kalvo::song
{

/** A stretch of a part's rendered or recorded audio, placed at song beats.
    Song beats map onto file time through the tempo the audio was made at, so a
    song at another tempo plays it faster or slower, never out of place. */
struct SongAudioSegment
{
    double startBeat = 0.0;
    double lengthBeats = 0.0;
    /** Where in the file the segment starts. */
    double sourceOffsetSeconds = 0.0;
    /** The file's rate. */
    double sampleRate = 48000.0;
    /** The tempo at which the performance was rendered or recorded. */
    double tempo = 120.0;
    /** Read instead of the reader when present (its own length counts). */
    std::shared_ptr<const juce::AudioBuffer<float>> buffer;
    /** Shared with the controller's reader cache; positioned only by the player
        that plays the schedule holding it. */
    std::shared_ptr<engine::AudioFileCache::Reader> reader;
    /** The performance's total samples. */
    std::int64_t numSamples = 0;

    bool hasAudio() const noexcept { return buffer != nullptr ? buffer->getNumChannels() > 0 : reader != nullptr; }
};

} // namespace kalvo::song
