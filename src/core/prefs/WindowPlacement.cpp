#include "core/prefs/WindowPlacement.h"

namespace kalvo
{

namespace
{
bool overlapsStrictly (juce::Rectangle<int> a, juce::Rectangle<int> b) noexcept
{
    return a.getX() < b.getRight() && b.getX() < a.getRight() && a.getY() < b.getBottom() && b.getY() < a.getBottom();
}
} // namespace

WindowPlacement WindowPlacement::place (juce::Rectangle<int> saved,
                                        const juce::Array<juce::Rectangle<int>>& displayAreas,
                                        juce::Rectangle<int> centreArea)
{
    if (saved.getWidth() > 0 && saved.getHeight() > 0)
        for (const auto& area : displayAreas)
            if (area.getWidth() > 0 && area.getHeight() > 0 && overlapsStrictly (area, saved))
                return { saved, true };

    return { saved.withCentre (centreArea.getCentre()), false };
}

} // namespace kalvo
