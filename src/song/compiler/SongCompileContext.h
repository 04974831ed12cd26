#pragma once

#include "song/performances/PerformanceRevision.h"
#include "song/automation/SongAutomationLane.h"

#include <cstdint>

namespace kalvo::song
{

/** The inputs of one clip build besides its recipe, filled by the build launcher. */
struct SongCompileContext
{
    /** The part's endpoint node; must not be null. */
    juce::Uuid endpointNodeId = juce::Uuid::null();
    /** Song tempo in BPM, 20..999. */
    double tempo = 120.0;
    /** Song bar length; below 1 counts as 1 (the harmonic conductor's bars). */
    int beatsPerBar = 4;
    /** The song beat at which recipe beat 0 sounds (clip start minus source offset). */
    double songBeatOffset = 0.0;
    /** The clip being built: selects the song lanes bound to it. */
    juce::Uuid clipId = juce::Uuid::null();
    /** The song's automation lanes. */
    SongAutomationLanes songLanes;
    /** Most MIDI events, and separately most trigger records, a performance may hold; not 0. */
    std::uint64_t eventBudget = defaultEventBudget;
    /** A note-locked clip's performance (read by the native audio job, not the compiler). */
    PerformancePtr lockedPerformance;

    static constexpr std::uint64_t defaultEventBudget = 1000000;
};

} // namespace kalvo::song
