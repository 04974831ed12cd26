#pragma once

#include "song/automation/AutomationEnvelope.h"
#include "song/automation/ParameterAddress.h"

#include <optional>
#include <vector>

namespace kalvo::song
{

/** One automated value: its address and the envelopes that drive it, in list
    order (later envelopes win where they overlap). A plain value, edited on
    the message thread. */
struct SongAutomationLane
{
    static constexpr size_t maxEnvelopesRead = 100000;

    juce::Uuid id;
    ParameterAddress address;
    juce::String name;
    std::vector<AutomationEnvelope> envelopes;
    bool enabled = true;

    /** The last enabled envelope covering the beat gives the value; nothing
        when the lane is disabled or no envelope covers the beat. */
    std::optional<float> valueAt (double beat) const noexcept;

    /** Whether this lane drives the song tempo: the song owner's "song:tempo", no occurrence. */
    bool isSongTempoLane() const;

    juce::ValueTree toValueTree() const;
    /** Accepts any tree: another type gives a disabled lane with a new id and
        a null address; at most maxEnvelopesRead envelopes are read. */
    static SongAutomationLane fromValueTree (const juce::ValueTree&);

    static const juce::Identifier treeType;
};

using SongAutomationLanes = std::vector<SongAutomationLane>;

/** The value of the last enabled envelope of the list covering the beat, or nothing. */
std::optional<float> lastCoveringValue (const std::vector<AutomationEnvelope>&, double beat) noexcept;

/** The value of an address at a beat: the lanes with exactly that address are
    tried from the last, enabled ones only, each from its last envelope. */
std::optional<float> automationValueAt (const SongAutomationLanes&, const ParameterAddress&, double beat) noexcept;

/** Appends the parts of an envelope outside [fromBeat, toBeat): the envelope
    itself when it lies outside, else up to two slices (new ids). */
void appendOutsideRange (std::vector<AutomationEnvelope>& target, const AutomationEnvelope&, double fromBeat,
                         double toBeat);

/** Cuts the range out of every lane; nothing for an invalid range. */
void eraseAutomationRange (SongAutomationLanes&, double startBeat, double lengthBeats);

/** Copies (keepSource) or moves a range of every lane to another start; the
    copies follow the lane's envelopes, so they win at the destination.
    Nothing unless both ranges are valid. */
void copyAutomationRange (SongAutomationLanes&, double sourceStartBeat, double lengthBeats, double destinationStartBeat,
                          bool keepSource);

/** Appends a child "SongAutomation" holding one lane tree per lane. */
void writeSongAutomation (juce::ValueTree& parent, const SongAutomationLanes&);
/** The lanes of the parent's "SongAutomation" child, every child one lane. */
SongAutomationLanes readSongAutomation (const juce::ValueTree& parent);

inline const juce::Identifier songAutomationTreeType ("SongAutomation");

} // namespace kalvo::song
