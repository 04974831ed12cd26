// Random text into the Scala scale and keyboard-mapping readers, and the table
// of whatever both accepted. The input is split at its first zero byte: the
// scale's text before it, the mapping's after it (none: the standard mapping).
// A crash, a sanitizer report, a hang or a broken promise below is a finding.

#include "platform/ScalaTextLines.h"
#include "platform/TuningTable.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace kalvo;

namespace
{
void requireAt (bool condition, int line)
{
    if (condition)
        return;

    std::fprintf (stderr, "broken promise at ScalaTuningFuzz.cpp:%d\n", line);
    std::abort();
}

#define require(condition) requireAt ((condition), __LINE__)

// The bytes as the loaders read a file's.
juce::String toText (const uint8_t* data, size_t size) { return decodeScalaText (data, size); }
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto* split = static_cast<const uint8_t*> (std::memchr (data, 0, size));
    const auto scaleSize = split != nullptr ? (size_t) (split - data) : size;

    ScalaScale scale;
    auto mapping = KeyboardMapping::standard();
    juce::String error;

    if (! ScalaScale::parse (toText (data, scaleSize), scale, error))
    {
        require (error.isNotEmpty());
        return 0;
    }

    require (scale.getNumNotes() >= 1);

    for (auto c : scale.cents)
        require (std::isfinite (c));

    if (split != nullptr && ! KeyboardMapping::parse (toText (split + 1, size - scaleSize - 1), mapping, error))
    {
        require (error.isNotEmpty());
        return 0;
    }

    require ((int) mapping.entries.size() <= mapping.mapSize);
    require (mapping.referenceHz > 0.0 && std::isfinite (mapping.referenceHz));

    TuningTable table;

    if (! TuningTable::build (scale, mapping, table, error))
    {
        require (error.isNotEmpty());
        return 0;
    }

    for (int key = TuningTable::lowestKey; key < TuningTable::lowestKey + TuningTable::numKeys; ++key)
    {
        const auto hz = table.getFrequencyHz (key);
        require (std::isfinite (hz) && hz > 0.0);
        require (std::isfinite (table.getOctaves (key)));
        require (table.isMapped (key) == (table.getScalePosition (key) >= 0));
    }

    return 0;
}
