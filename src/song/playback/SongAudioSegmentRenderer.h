#pragma once

#include "song/playback/SongPlaybackSchedule.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace kalvo::song
{

/** Renders a schedule's audio segments into one block of a track, by song beats.
    A segment's file is read through its reader (or its in-memory buffer) into a
    two-channel scratch of 4096 samples, in chunks, and resampled by linear
    interpolation: file time follows song beats at the tempo the audio was made
    at. A schedule that is not audio-only replaces the track's audio over the
    whole stretch; an audio-only one only where a segment sounds.

    Threads: the audio thread (or an offline render); no allocation, no lock.
*/
class SongAudioSegmentRenderer
{
public:
    static constexpr int scratchSamples = 4096;

    struct Block
    {
        juce::AudioBuffer<float>* buffer = nullptr;
        int startSample = 0;
        int numSamples = 0;
        /** Song beats of the block's start and end. */
        double startBeat = 0.0, endBeat = 0.0;
        /** Offline: reads may wait; live they never do. */
        bool isRendering = false;
    };

    /** Renders the stretch [fromBeat, toBeat) of the block. scratch holds 2 x
        scratchSamples; a read that is not ready or too large sets inputLost and
        leaves silence. */
    static void render (const SongPlaybackSchedule& schedule, const Block& block, double fromBeat, double toBeat,
                        juce::AudioBuffer<float>& scratch, bool& inputLost) noexcept;

    /** Offline reads wait at most this long. */
    static constexpr int offlineReadTimeOutMs = 10000;
};

} // namespace kalvo::song
