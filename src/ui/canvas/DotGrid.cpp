/*
 * Works out which grid dots fall in a view of the given size and how strongly to draw them. The
 * zoom sets the spacing in pixels, which sets both alphas, and these decide whether minor lines
 * are visited.
 */
#include "ui/canvas/DotGrid.h"

#include <cmath>

namespace kalvo
{

DotGrid DotGrid::compute (float zoom, juce::Point<float> offset, int width, int height)
{
    DotGrid grid;
    const auto s = spacingWorldUnits * zoom;
    grid.minorAlpha = juce::jlimit (0.0f, 1.0f, (s - 8.0f) / 8.0f) * minorStrength;
    grid.majorAlpha = juce::jlimit (0.0f, 1.0f, ((float) majorEvery * s - 8.0f) / 8.0f) * majorStrength;

    // Also keeps a zero spacing away from the divisions below.
    if (grid.majorAlpha <= 0.0f || s <= 0.0f)
        return grid;

    const auto step = grid.minorAlpha > 0.0f ? 1 : majorEvery;
    const auto stride = (float) step * s;
    // Starts on a multiple of step, so major lines are still hit, at the first dot no further out
    // than -2: spacing 20 and offset 30 give column -1, at x = 9.
    const auto firstColumn = step * (int) std::ceil ((-1.0f - offset.x) / stride);
    const auto firstRow = step * (int) std::ceil ((-1.0f - offset.y) / stride);

    for (auto i = firstColumn;; i += step)
    {
        const auto x = (float) i * s + offset.x - 1.0f;

        if (x >= (float) width)
            break;

        for (auto j = firstRow;; j += step)
        {
            const auto y = (float) j * s + offset.y - 1.0f;

            if (y >= (float) height)
                break;

            const auto major = i % majorEvery == 0 && j % majorEvery == 0;
            const juce::Rectangle<int> dot (juce::roundToInt (x), juce::roundToInt (y), 2, 2);

            if (major)
                grid.majorDots.addWithoutMerging (dot);
            else if (grid.minorAlpha > 0.0f)
                grid.minorDots.addWithoutMerging (dot);
        }
    }

    return grid;
}

} // namespace kalvo
