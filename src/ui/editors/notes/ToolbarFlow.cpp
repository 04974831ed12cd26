/*
 * Places toolbar items in wrapping rows and derives the row count from that same placement, so a
 * height computed from rows matches what layout does.
 */
#include "ui/editors/notes/ToolbarFlow.h"

#include <algorithm>

namespace kalvo::ToolbarFlow
{

std::vector<juce::Rectangle<int>> layout (juce::Rectangle<int> area, const std::vector<int>& widths, Metrics metrics)
{
    std::vector<juce::Rectangle<int>> bounds;
    auto x = area.getX(), y = area.getY();
    auto firstInRow = true;

    for (const auto nominal : widths)
    {
        const auto w = std::min (nominal, area.getWidth());

        // The gap counts before an item, not after it: widths 60 and 40 with gap 8 share a row
        // from width 108.
        if (! firstInRow && x + w > area.getRight())
        {
            x = area.getX();
            y += metrics.rowPitch;
        }

        bounds.emplace_back (x, y, w, metrics.rowHeight);
        x += w + metrics.gap;
        firstInRow = false;
    }

    return bounds;
}

int rows (int width, const std::vector<int>& widths, Metrics metrics)
{
    const auto bounds = layout ({ 0, 0, std::max (1, width), 1000 }, widths, metrics);
    if (bounds.empty())
        return 1;
    // With pitch 36, tops at 0 and 72 give 72 / 36 + 1 = 3 rows.
    return (bounds.back().getY() - bounds.front().getY()) / metrics.rowPitch + 1;
}

} // namespace kalvo::ToolbarFlow
