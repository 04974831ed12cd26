#pragma once

#include "song/performances/SongMidiEvent.h"

#include <juce_data_structures/juce_data_structures.h>

#include <vector>

namespace kalvo::song
{

class PerformanceRevision;

/** The packed form of a performance's events, element "MidiData": "encoding"
    1, "count" and "data", the events in standard Base64, each as its beat and
    time stamp (little-endian doubles), its byte count (int32) and its bytes.
    Any thread. */

/** The element; "data" is left out when the events exceed the stored limits. */
juce::ValueTree writeMidiData (const std::vector<SongMidiEvent>&);

/** Appends the element's events to the performance (beats checked against its
    lengthBeats); false for anything malformed, out of range or inconsistent.
    Sizes are checked before anything is decoded or reserved. */
bool readMidiData (const juce::ValueTree& midiData, PerformanceRevision&);

inline const juce::Identifier midiDataTreeType ("MidiData");

} // namespace kalvo::song
