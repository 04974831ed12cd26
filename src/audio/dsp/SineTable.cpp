#include "audio/dsp/SineTable.h"

#include <juce_core/juce_core.h>

namespace kalvo
{

namespace
{
std::array<float, SineTable::size + 1> makeTable()
{
    std::array<float, SineTable::size + 1> table {};

    for (int i = 0; i <= SineTable::size; ++i)
        table[(size_t) i] = (float) std::sin (juce::MathConstants<double>::twoPi * i / SineTable::size);

    return table;
}

// Filled while the program starts, before any audio thread runs.
const std::array<float, SineTable::size + 1> table = makeTable();
}

const std::array<float, SineTable::size + 1>& SineTable::get() noexcept { return table; }

} // namespace kalvo
