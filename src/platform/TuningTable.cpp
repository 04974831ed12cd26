/*
 * Turns a scale and a keyboard mapping into a table of pitches per key. Each key becomes a scale
 * degree in cents, is measured against the reference key and is stored both as octaves and as a
 * ratio. Keys outside the mapping's range get the equal-tempered entry that also fills a default
 * table.
 */
#include "platform/TuningTable.h"

#include <cmath>

namespace kalvo
{

namespace
{
// Rounds down where C++ division rounds towards zero: -1 / 12 gives -1, not 0, so keys below the
// middle key fall into the round beneath it.
long long floorDivide (long long a, long long b) noexcept
{
    const auto q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

}

// Key 69 gives 69 / 12 = 5.75 octaves, which is 440 Hz. The double remainder keeps positions in
// 0..11 for negative keys: -1 gives 11.
TuningTable::Entry TuningTable::equalTemperedEntry (int key) noexcept
{
    const auto octaves = key / 12.0;
    return { std::exp2 (octaves), octaves, ((key % 12) + 12) % 12, true };
}

TuningTable::TuningTable()
{
    for (int i = 0; i < numKeys; ++i)
        entries[(size_t) i] = equalTemperedEntry (lowestKey + i);
}

// Works on a local table, so result is untouched on failure.
bool TuningTable::build (const ScalaScale& scale, const KeyboardMapping& mapping, TuningTable& result,
                         juce::String& error)
{
    if (scale.getNumNotes() == 0)
    {
        error = "The scale has no notes";
        return false;
    }

    struct Degree
    {
        double cents = 0.0;
        int position = -1;
        bool mapped = false;
    };

    const auto numNotes = (long long) scale.getNumNotes();
    const auto formalOctaveCents =
        scale.getDegreeCents (mapping.octaveDegree > 0 ? (long long) mapping.octaveDegree : numNotes);

    const auto degreeOf = [&] (long long key) -> Degree
    {
        const auto fromMiddle = key - mapping.middleKey;

        if (mapping.mapSize == 0)
        {
            const auto step = ((fromMiddle % numNotes) + numNotes) % numNotes;
            return { scale.getDegreeCents (fromMiddle), (int) step, true };
        }

        // With middle key 60 and a map of 12, key 59 gives round -1 and slot 11.
        const auto round = floorDivide (fromMiddle, mapping.mapSize);
        const auto slot = (size_t) (fromMiddle - round * mapping.mapSize);

        // An unmapped key still gets a pitch, counted straight up the scale, so its ratio stays
        // usable.
        if (slot >= mapping.entries.size() || ! mapping.entries[slot].has_value())
            return { scale.getDegreeCents (fromMiddle), -1, false };

        const auto degree = (long long) *mapping.entries[slot];
        const auto step = ((degree % numNotes) + numNotes) % numNotes;
        return { scale.getDegreeCents (degree) + (double) round * formalOctaveCents, (int) step, true };
    };

    const auto reference = degreeOf (mapping.referenceKey);

    if (! reference.mapped)
    {
        error = "The reference key " + juce::String (mapping.referenceKey) + " is not mapped to a scale degree";
        return false;
    }

    TuningTable table;
    table.name = scale.description;
    const auto referenceOctaves = std::log2 (mapping.referenceHz / midiNoteZeroHz);

    for (int i = 0; i < numKeys; ++i)
    {
        const auto key = lowestKey + i;
        auto& entry = table.entries[(size_t) i];

        if (key < mapping.firstKey || key > mapping.lastKey)
        {
            entry = equalTemperedEntry (key);
            continue;
        }

        const auto degree = degreeOf (key);
        entry.octaves = referenceOctaves + (degree.cents - reference.cents) / 1200.0;
        entry.ratio = std::exp2 (entry.octaves);
        entry.scalePosition = degree.mapped ? degree.position : -1;
        entry.mapped = degree.mapped;

        // Also catches a reference frequency of zero or below, whose logarithm makes the ratio 0
        // or NaN.
        if (! std::isfinite (entry.ratio) || entry.ratio <= 0.0 || entry.ratio > 1.0e12)
        {
            error = "The tuning gives key " + juce::String (key) + " a frequency out of range";
            return false;
        }
    }

    result = std::move (table);
    return true;
}

} // namespace kalvo
