#include "audio/samples/GrainWindows.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cmath>

namespace kalvo::GrainWindows
{

namespace
{
// Two guard points past the end: an age one short of the length may round up to the last index.
struct HannTable
{
    HannTable() noexcept
    {
        for (size_t i = 0; i < values.size(); ++i)
            values[i] = (float) (0.5 * (1.0 - std::cos (juce::MathConstants<double>::twoPi * (double) i
                                                        / (double) Hann::tableSize)));
    }

    std::array<float, Hann::tableSize + 2> values {};
};

const HannTable hannTable;
} // namespace

Hann::Hann (float lengthSamples) noexcept
    : table (hannTable.values.data()), scale (lengthSamples > 0.0f ? (float) tableSize / lengthSamples : 0.0f)
{
}

} // namespace kalvo::GrainWindows
