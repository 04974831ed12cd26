/*
 * Takes the first display in list order that the saved bounds overlap, shrinks the bounds to it
 * and shifts them inside; with no overlap, fits the size to the centre area and centres it.
 */
#include "core/prefs/WindowPlacement.h"

namespace kalvo
{

namespace
{
// In 64 bits: a saved right or bottom edge may lie beyond what an int holds.
bool overlapsStrictly (juce::Rectangle<int> a, juce::Rectangle<int> b) noexcept
{
    const auto right = [] (juce::Rectangle<int> r) { return (juce::int64) r.getX() + r.getWidth(); };
    const auto bottom = [] (juce::Rectangle<int> r) { return (juce::int64) r.getY() + r.getHeight(); };
    return a.getX() < right (b) && b.getX() < right (a) && a.getY() < bottom (b) && b.getY() < bottom (a);
}

juce::Rectangle<int> sizeFittedTo (juce::Rectangle<int> r, juce::Rectangle<int> area) noexcept
{
    return r.withSize (juce::jmin (r.getWidth(), area.getWidth()), juce::jmin (r.getHeight(), area.getHeight()));
}
} // namespace

WindowPlacement WindowPlacement::place (juce::Rectangle<int> saved,
                                        const juce::Array<juce::Rectangle<int>>& displayAreas,
                                        juce::Rectangle<int> centreArea)
{
    if (saved.getWidth() > 0 && saved.getHeight() > 0)
        for (const auto& area : displayAreas)
            if (area.getWidth() > 0 && area.getHeight() > 0 && overlapsStrictly (area, saved))
            {
                // Shrinking keeps the top-left corner, so the result can still stick out: 3000 x
                // 1000 at (100, 100) on a 1920 x 1080 display at the origin becomes 1920 x 1000
                // and then moves to (0, 80).
                const auto fitted = sizeFittedTo (saved, area);
                return { area.contains (fitted) ? fitted : fitted.constrainedWithin (area), true };
            }

    // Fitting to an empty centre area would shrink the window to nothing.
    const auto size = centreArea.isEmpty() ? saved : sizeFittedTo (saved, centreArea);
    return { size.withCentre (centreArea.getCentre()), false };
}

} // namespace kalvo
