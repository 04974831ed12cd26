#include "ui/canvas/FreeSpot.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <queue>
#include <set>

namespace kalvo
{

namespace
{
/** Distinct values, nearest to the wanted one first; of two as near, the larger
    (right of or below, where a reader looks next). */
std::vector<float> sortedByDistance (std::vector<float> values, float wanted)
{
    std::sort (values.begin(), values.end(), std::greater<>());
    values.erase (std::unique (values.begin(), values.end()), values.end());
    std::stable_sort (values.begin(), values.end(),
                      [wanted] (float a, float b) { return std::abs (a - wanted) < std::abs (b - wanted); });
    return values;
}
} // namespace

juce::Point<float> findFreeSpot (juce::Point<float> wanted, juce::Point<float> size,
                                 const std::vector<juce::Rectangle<float>>& cards, float gap)
{
    std::vector<juce::Rectangle<float>> blocked;
    blocked.reserve (cards.size());
    for (const auto& card : cards)
        if (! card.isEmpty())
            blocked.push_back (card.expanded (gap));

    const auto isFree = [&] (float x, float y)
    {
        const juce::Rectangle<float> r (x, y, size.x, size.y);
        return std::none_of (blocked.begin(), blocked.end(),
                             [&r] (const juce::Rectangle<float>& b) { return b.intersects (r); });
    };

    if (isFree (wanted.x, wanted.y))
        return wanted;

    // The places worth trying line up with an edge of some card (or stay at the
    // wanted coordinate): right of, left of, below or above it.
    std::vector<float> xs { wanted.x }, ys { wanted.y };
    for (const auto& b : blocked)
    {
        xs.push_back (b.getRight());
        xs.push_back (b.getX() - size.x);
        ys.push_back (b.getBottom());
        ys.push_back (b.getY() - size.y);
    }
    xs = sortedByDistance (std::move (xs), wanted.x);
    ys = sortedByDistance (std::move (ys), wanted.y);

    // Best first over the grid of those coordinates: a place's distance grows
    // with both indices, so the first free place popped is the nearest one.
    // Right of the rightmost card at the wanted height is always free, so this ends.
    using Entry = std::pair<float, std::pair<size_t, size_t>>;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<>> queue;
    std::set<std::pair<size_t, size_t>> seen;
    const auto push = [&] (size_t i, size_t j)
    {
        if (i < xs.size() && j < ys.size() && seen.insert ({ i, j }).second)
            queue.push ({ std::hypot (xs[i] - wanted.x, ys[j] - wanted.y), { i, j } });
    };

    push (0, 0);
    while (! queue.empty())
    {
        const auto [i, j] = queue.top().second;
        queue.pop();

        if (isFree (xs[i], ys[j]))
            return { xs[i], ys[j] };

        push (i + 1, j);
        push (i, j + 1);
    }

    return wanted;
}

} // namespace kalvo
