#pragma once

#include <juce_core/juce_core.h>

#include <initializer_list>

namespace kalvo
{

/** A uniformly chosen entry of the list; repeated entries weigh more. */
inline int pickRandom (juce::Random& random, std::initializer_list<int> choices)
{
    return *(choices.begin() + random.nextInt ((int) choices.size()));
}

} // namespace kalvo
