#pragma once

#include "composition/sampling/DecodedSampleNode.h"

namespace kalvo
{

/** The granular source node (type 16): one audio file decoded whole into
    memory, the eight grain parameters and two settings (free-running or
    note-triggered grains, and the grain window). The node renders nothing; the
    project puts a GranularPlugin on the node's track, hands it the node's audio
    as a NodeAudioSnapshot and copies the parameters into it.

    Message thread, except countNoteOn (clock thread, under the graph lock).
*/
class Granular : public DecodedSampleNode
{
    KALVO_CLASS_TAG (Granular, DecodedSampleNode)
public:
    Granular();
    ~Granular() override;

    RouteTargetKind getRouteTargetKind() const override { return RouteTargetKind::granularQueue; }
    juce::ValueTree saveState() const override;
    void loadState (const juce::ValueTree&) override;

    /** Copies the file into the waves folder and decodes it; the node keeps its name. False,
        with the reason, when it is missing, unreadable or refused (too large, damaged). */
    bool loadAudioFile (const juce::File& source, juce::String* error = nullptr);

    /** The ids of the parameters the plug-in takes, in order. */
    static const char* const parameterIds[8];

    int granularMode = 0; // 0 free-running, 1 note-triggered
    int envelopeType = 0; // 0 Hann, 1 triangle, 2 trapezoid, other flat
    /** Bit i: grain slot i sounds; written by the plug-in, read by the card. */
    const std::shared_ptr<std::atomic<std::uint64_t>> activeVoiceMask =
        std::make_shared<std::atomic<std::uint64_t>> (0);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Granular)
};

} // namespace kalvo
