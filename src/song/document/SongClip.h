#pragma once

#include "song/performances/PerformanceRevision.h"

namespace kalvo::song
{

/** Where a clip stands with its performance (stored as an int). */
enum class SongClipStatus : int
{
    preparing = 0,
    ready = 1,
    /** A new revision is being built while the previous performance still plays. */
    updating = 2,
    captureRequired = 3,
    updateFailed = 4
};

/** A recipe placed on a part over a span of beats, with the committed
    performance it plays. Copies share the performance. The ids are null until
    the creator sets them (a stored clip without one gets a new id when the
    document is sanitised). */
struct SongClip
{
    juce::Uuid id = juce::Uuid::null();
    juce::Uuid partId = juce::Uuid::null();
    juce::Uuid sectionId = juce::Uuid::null();
    juce::Uuid recipeId = juce::Uuid::null();
    juce::String name;
    double startBeat = 0.0;
    double lengthBeats = 32.0;
    /** Offset into the performance at the clip's start. */
    double sourceOffsetBeats = 0.0;
    bool loop = true;
    /** Locked and live clips keep their status when their recipe changes. */
    bool lockedNotes = false;
    bool live = false;
    bool muted = false;
    SongClipStatus status = SongClipStatus::preparing;
    /** The reason shown with the status. */
    juce::String diagnostic;
    PerformancePtr performance;

    double getEndBeat() const noexcept { return startBeat + lengthBeats; }
};

} // namespace kalvo::song
