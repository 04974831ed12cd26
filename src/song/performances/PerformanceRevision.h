#pragma once

#include "song/performances/SongMidiEvent.h"

#include <juce_data_structures/juce_data_structures.h>

#include <memory>
#include <vector>

namespace kalvo::song
{

/** What a clip plays: the committed result of compiling, rendering or
    recording a recipe. Time-stamped MIDI events, optionally an audio file in
    the project's sample store, the producer's properties and the recipe
    revision and seed that made it.

    Made and filled by exactly one producer (on whatever thread it runs), then
    attached to clips as a shared const object and never changed again; it is
    read from then on by any thread without locks. A replacement is a new object.
*/
class PerformanceRevision
{
public:
    /** Limits of what the stored form can hold. */
    static constexpr size_t maxEvents = 1000000;
    static constexpr int maxMessageBytes = 65536;
    /** The packed events: 20 bytes plus the message per event. */
    static constexpr size_t maxPackedBytes = 64 * 1024 * 1024;
    static constexpr size_t packedEventHeaderBytes = 20;
    static constexpr double minAudioSampleRate = 8000.0, maxAudioSampleRate = 768000.0;

    PerformanceRevision() = default;

    juce::Uuid id;
    juce::uint64 recipeRevision = 1;
    juce::int64 seed = 1;
    double lengthBeats = 32.0;
    /** Ordered by beat once read. */
    std::vector<SongMidiEvent> events;
    /** A file of the sample store (older documents: the path they stored); none without audio. */
    juce::File audioFile;
    double sampleRate = 0.0;
    juce::int64 numSamples = 0;
    /** The producer's properties ("tempo", "recordedAudio"), carried verbatim. */
    juce::ValueTree controls { "Controls" };
    /** "sampleHash", "sampleExt", "embeddedAudioName" and "embeddedAudioFileName". */
    juce::ValueTree audioReference { "AudioReference" };

    /** The "Performance" tree. A performance the stored form cannot hold
        (checkStorable) gets a "MidiData" without "data", which no reader takes:
        commit such performances through SongDocument::commitPerformance, which
        refuses them. */
    juce::ValueTree toValueTree() const;

    /** A new performance, or null when the tree is not a valid one. May import
        embedded audio of older files into the sample store. */
    static std::shared_ptr<PerformanceRevision> fromValueTree (const juce::ValueTree&);

    /** Imports the file into the sample store and makes it this performance's
        audio; false (nothing changed) for a rate outside 8,000..768,000, no
        samples or a failed import, else whether the stored file exists. */
    bool setAudio (const juce::File& file, double audioSampleRate, juce::int64 audioNumSamples);

    /** Empty when the stored form can hold this performance, else why not. */
    juce::String checkStorable() const;

    static const juce::Identifier treeType;

private:
    JUCE_LEAK_DETECTOR (PerformanceRevision)
};

using PerformancePtr = std::shared_ptr<const PerformanceRevision>;

} // namespace kalvo::song
