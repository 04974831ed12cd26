#include "ui/canvas/CachedPathFill.h"

namespace kalvo
{

namespace
{
using SavedState = juce::RenderingHelpers::SoftwareRendererSavedState;

/** The renderer's current state: Graphics offers no way to fill an edge table, the state does. */
struct SoftwareRendererState : juce::LowLevelGraphicsSoftwareRenderer
{
    static SavedState& of (juce::LowLevelGraphicsSoftwareRenderer& renderer)
    {
        return *(renderer.*&SoftwareRendererState::stack);
    }
};
} // namespace

CachedPathFill::CachedPathFill() = default;
CachedPathFill::~CachedPathFill() = default;

void CachedPathFill::reset() noexcept { table.reset(); }

void CachedPathFill::fill (juce::Graphics& g, const juce::Path& path)
{
    if (path.isEmpty())
        return;

    // The renderer sizes a path's edge table to the clip: limit it to the path's box.
    const auto box = path.getBounds().getSmallestIntegerContainer();
    const juce::Graphics::ScopedSaveState saved (g);

    if (! g.reduceClipRegion (box.expanded (1)))
        return;

    auto* renderer = dynamic_cast<juce::LowLevelGraphicsSoftwareRenderer*> (&g.getInternalContext());

    if (renderer == nullptr || ! SoftwareRendererState::of (*renderer).transform.isOnlyTranslated)
    {
        table.reset();
        g.fillPath (path);
        return;
    }

    auto& state = SoftwareRendererState::of (*renderer);
    const auto origin = state.transform.offset;
    const auto area = state.clip->getClipBounds();

    if (! (box + origin).intersects (area))
        return;

    if (table == nullptr || area - origin != tableArea)
    {
        // Made as fillPath makes it, so that the first fill draws the same pixels.
        table = std::make_unique<juce::EdgeTable> (area, path, juce::AffineTransform::translation (origin.toFloat()));
        table->optimiseTable();
        tableOrigin = origin;
        tableArea = area - origin;
    }

    auto* region = new SavedState::EdgeTableRegionType (*table);
    const auto move = origin - tableOrigin;

    if (! move.isOrigin())
        region->edgeTable.translate ((float) move.x, move.y);

    state.fillShape (*region, false);
}

} // namespace kalvo
