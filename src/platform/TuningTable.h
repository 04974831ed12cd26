#pragma once

#include "platform/KeyboardMapping.h"
#include "platform/ScalaScale.h"

#include <array>

namespace kalvo
{

/** The frequency of every key -256..255 that a scale and a keyboard mapping
    give, as a ratio to MIDI note 0 (8.1758 Hz), in octaves above it, and the
    scale position each key plays (-1 for a key the mapping leaves unmapped).
    Keys outside the mapping's retuning range keep twelve-tone equal
    temperament. Every lookup clamps the key into the table. A built table is
    never changed, so readers on any thread may share it.
*/
class TuningTable
{
public:
    static constexpr int lowestKey = -256;
    static constexpr int numKeys = 512;
    static constexpr double midiNoteZeroHz = 8.17579891564371;

    /** Twelve-tone equal temperament with the standard mapping (note 69 is 440 Hz). */
    TuningTable();

    /** False, with a message, when the two do not give a usable table (the
        reference key unmapped, frequencies out of range). */
    static bool build (const ScalaScale& scale, const KeyboardMapping& mapping, TuningTable& result,
                       juce::String& error);

    double getFrequencyHz (int key) const noexcept { return getRatio (key) * midiNoteZeroHz; }
    double getRatio (int key) const noexcept { return entries[index (key)].ratio; }
    double getOctaves (int key) const noexcept { return entries[index (key)].octaves; }
    int getScalePosition (int key) const noexcept { return entries[index (key)].scalePosition; }
    bool isMapped (int key) const noexcept { return entries[index (key)].mapped; }

    /** The scale's name: empty for the initial tuning. */
    juce::String name;

private:
    struct Entry
    {
        double ratio = 1.0, octaves = 0.0;
        int scalePosition = 0;
        bool mapped = true;
    };

    static Entry equalTemperedEntry (int key) noexcept;
    static size_t index (int key) noexcept { return (size_t) juce::jlimit (0, numKeys - 1, key - lowestKey); }

    std::array<Entry, numKeys> entries;
};

} // namespace kalvo
