/*
 * Hides toolbar items until the remaining ones fit, then lays those out from left to right. The
 * hiding loop settles the shown flags and the overflow list before any rectangle is cut, because
 * the overflow button takes its space from the right first. Bounds and flags keep the index of the
 * input item.
 */
#include "ui/main/ToolbarFitting.h"

#include <algorithm>

namespace kalvo
{

namespace
{
constexpr int gap = 4, separatorWidth = 25, separatorLineOffset = 12;
constexpr int overflowButtonWidth = 36, overflowReserve = 40;

int spaceBefore (const ToolbarItem& item) { return item.separatorBefore ? separatorWidth : gap; }

// The reserve of 40 is the button's 36 plus a gap of 4. The first shown item adds no leading
// space, whichever index it has.
int neededWidth (const std::vector<ToolbarItem>& items, const std::vector<bool>& shown, bool anyHidden)
{
    auto needed = anyHidden ? overflowReserve : 0;
    auto first = true;

    for (size_t i = 0; i < items.size(); ++i)
        if (shown[i])
        {
            needed += items[i].width + (first ? 0 : spaceBefore (items[i]));
            first = false;
        }

    return needed;
}
}

ToolbarFit fitToolbar (const std::vector<ToolbarItem>& items, juce::Rectangle<int> inner)
{
    ToolbarFit fit;
    fit.shown.assign (items.size(), true);
    fit.bounds.assign (items.size(), {});

    // Widths 100, 50 with a separator, and 60 need 100 + 25 + 50 + 4 + 60 = 239. In 200 pixels,
    // hiding the last leaves 175, but the reserve makes it 215, so another item must go.
    while (neededWidth (items, fit.shown, ! fit.overflow.empty()) > inner.getWidth())
    {
        int victim = -1;

        // The strict comparison lets the leftmost item win a tie.
        for (size_t i = 0; i < items.size(); ++i)
            if (fit.shown[i] && (victim < 0 || items[i].hidingPriority > items[(size_t) victim].hidingPriority))
                victim = (int) i;

        // With everything hidden the reserve alone may exceed the width, and this ends the loop.
        if (victim < 0)
            break;

        const auto group = items[(size_t) victim].group;

        for (size_t i = 0; i < items.size(); ++i)
            if (fit.shown[i] && ((int) i == victim || (group != 0 && items[i].group == group)))
            {
                fit.shown[i] = false;
                fit.overflow.push_back ({ items[i].component, items[i].overflowText, (int) i });
            }
    }

    auto area = inner;

    if (! fit.overflow.empty())
    {
        fit.overflowButton = area.removeFromRight (overflowButtonWidth);
        area.removeFromRight (gap);
        // Entries were added in hiding order, so they need sorting back into toolbar order.
        std::stable_sort (fit.overflow.begin(), fit.overflow.end(),
                          [] (const auto& a, const auto& b) { return a.itemIndex < b.itemIndex; });
    }

    auto first = true;

    for (size_t i = 0; i < items.size(); ++i)
    {
        if (! fit.shown[i])
            continue;

        if (! first)
        {
            if (items[i].separatorBefore)
            {
                fit.separatorX.push_back (area.getX() + separatorLineOffset);
                area.removeFromLeft (separatorWidth);
            }
            else
            {
                area.removeFromLeft (gap);
            }
        }

        first = false;
        fit.bounds[i] = area.removeFromLeft (std::min (items[i].width, area.getWidth()));
    }

    return fit;
}

} // namespace kalvo
