#pragma once

#include <juce_core/juce_core.h>

#include <cmath>

namespace kalvo
{

/** A stored or computed setting kept inside [lowest, highest]; a value that is not
    a finite number (NaN or infinity read from a damaged file) reads as the fallback. */
template <typename Type>
Type limitFinite (Type lowest, Type highest, Type value, Type fallback) noexcept
{
    return std::isfinite (value) ? juce::jlimit (lowest, highest, value) : juce::jlimit (lowest, highest, fallback);
}

} // namespace kalvo
