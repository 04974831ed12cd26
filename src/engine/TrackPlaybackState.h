#pragma once

#include "engine/LiveMidiQueue.h"

#include <atomic>

namespace kalvo::engine
{

/** What a track shares with the audio thread; kept alive by the track and by
    every playback graph that renders it, so a deleted track never leaves a
    graph with a dangling pointer. */
struct TrackPlaybackState : public juce::ReferenceCountedObject
{
    using Ptr = juce::ReferenceCountedObjectPtr<TrackPlaybackState>;

    LiveMidiQueue liveMidi;

    /** Not muted and not silenced by another track's solo. */
    std::atomic<bool> audible { true };

    /** Live MIDI that reached the audio thread after its sample had played (it played at once). */
    std::atomic<int> numLateMidiMessages { 0 };
};

} // namespace kalvo::engine
