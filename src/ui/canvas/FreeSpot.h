#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace kalvo
{

/** Where a card of the given size goes so that it keeps at least gap away from
    every other card: the wanted top-left when that is free, else the free
    place nearest to it among the places beside, above and below the cards in
    the way. All in world units. Linear in the number of cards for each place
    tried; the nearest places are tried first. */
juce::Point<float> findFreeSpot (juce::Point<float> wanted, juce::Point<float> size,
                                 const std::vector<juce::Rectangle<float>>& cards, float gap);

} // namespace kalvo
