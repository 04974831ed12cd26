#pragma once

#include "song/automation/SongAutomationLane.h"

#include <vector>

namespace kalvo::song
{

struct SongClip;

/** The lanes bound to a clip (its id as occurrence) travel with the clip.
    These operate on a document's lane list; message thread. */
namespace ClipAutomation
{
/** In every lane bound to the clip: each envelope cut to [fromBeat, toBeat]
    and moved by delta; envelopes with nothing inside disappear. */
void retime (SongAutomationLanes&, const juce::Uuid& clipId, double fromBeat, double toBeat, double delta);

/** Appends copies of the source clip's lanes, bound to the new clip (new lane
    and envelope ids), retimed like retime. */
void copy (SongAutomationLanes&, const juce::Uuid& sourceClipId, const juce::Uuid& newClipId, double fromBeat,
           double toBeat, double delta);

/** Removes every lane bound to the clip. */
void remove (SongAutomationLanes&, const juce::Uuid& clipId);

/** Removes every lane bound to a clip id that none of the clips has. */
void removeOrphans (SongAutomationLanes&, const std::vector<SongClip>& clips);
} // namespace ClipAutomation

inline void retimeClipAutomation (SongAutomationLanes& lanes, const juce::Uuid& clipId, double from, double to,
                                  double delta)
{
    ClipAutomation::retime (lanes, clipId, from, to, delta);
}

} // namespace kalvo::song
