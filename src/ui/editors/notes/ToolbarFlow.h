#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace kalvo
{

/** The wrapping toolbar of the note panels: items left to right at their nominal
    widths (cut to the area's width), a gap apart; an item that is not the first
    of its row starts a new row when it would pass the right edge. */
namespace ToolbarFlow
{
struct Metrics
{
    int rowHeight = 28, rowPitch = 36, gap = 8;
};

/** The items' bounds, in order. */
std::vector<juce::Rectangle<int>> layout (juce::Rectangle<int> area, const std::vector<int>& widths, Metrics metrics);

/** Rows the items take at that width (at least 1). */
int rows (int width, const std::vector<int>& widths, Metrics metrics);
} // namespace ToolbarFlow

} // namespace kalvo
