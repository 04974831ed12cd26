#pragma once

#include <juce_graphics/juce_graphics.h>

#include <memory>

namespace kalvo
{

/** Fills a path and keeps what JUCE's software renderer made of it, its edge
    table, so that the next fill of the same path, in the same place or moved by
    whole device pixels, skips rasterising it again. The owner calls reset when
    the path changes. Another renderer, or a transform that is more than a
    whole-pixel move, fills the path as Graphics::fillPath does.

    The table is limited to the part of the path's box inside the clip, as
    fillPath limits it: it is made anew when that part changes. Message thread
    only. */
class CachedPathFill
{
public:
    CachedPathFill();
    ~CachedPathFill();

    /** Fills path (in g's coordinates) with g's current colour. */
    void fill (juce::Graphics& g, const juce::Path& path);
    /** Drops the kept table: the next fill rasterises the path. */
    void reset() noexcept;
    bool holdsTable() const noexcept { return table != nullptr; }

private:
    std::unique_ptr<juce::EdgeTable> table;
    juce::Point<int> tableOrigin; // the device position of the path's origin when the table was made
    juce::Rectangle<int> tableArea; // the table's bounds relative to that origin

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CachedPathFill)
};

} // namespace kalvo
