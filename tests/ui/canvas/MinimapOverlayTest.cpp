/*
 * Checks that the minimap asks for a repaint on a tick only after something it shows has changed.
 * Each case builds a new rig with two nodes, hangs a counting cache on the minimap and ticks until
 * it has settled. It then applies one change and compares the request counts around the next two
 * ticks.
 */
#include "CanvasTestSupport.h"

#include <functional>

using namespace kalvo;

namespace
{
/** In place of the minimap's image cache (nothing is drawn headless): counts each
    time the component asks to be redrawn. */
class CountingCache : public juce::CachedComponentImage
{
public:
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override
    {
        ++requests;
        return true;
    }
    bool invalidate (const juce::Rectangle<int>&) override
    {
        ++requests;
        return true;
    }
    void releaseResources() override {}

    int requests = 0;
};

struct TickCase
{
    const char* name;
    std::function<void (test::CanvasRig&, CompositionNode&)> change;
    bool repaints;
};

// The moved node only has its posX written and the canvas is not told, so the tick itself must
// find the difference.
const TickCase tickCases[] = {
    { "nothing changed", [] (test::CanvasRig&, CompositionNode&) {}, false },
    { "node moved", [] (test::CanvasRig&, CompositionNode& n) { n.posX += 40.0f; }, true },
    { "view panned",
      [] (test::CanvasRig& r, CompositionNode&) {
          r.canvas.centreOn ({ 900.0f, 700.0f });
      },
      true },
    { "zoomed", [] (test::CanvasRig& r, CompositionNode&) { r.canvas.setZoom (0.5f, {}); }, true },
    { "node added",
      [] (test::CanvasRig& r, CompositionNode&)
      { r.add (std::make_unique<test::GenericNode> (NodeType::pattern), 600.0f, 50.0f); },
      true },
    { "node selected", [] (test::CanvasRig& r, CompositionNode& n) { r.card (n).setSelected (true); }, true },
    { "canvas resized", [] (test::CanvasRig& r, CompositionNode&) { r.canvas.setSize (700, 500); }, true },
};
} // namespace

TEST (MinimapOverlay, RepaintsOnATickOnlyWhenWhatItShowsChanged)
{
    for (const auto& c : tickCases)
    {
        SCOPED_TRACE (c.name);
        test::CanvasRig rig;
        rig.canvas.setSize (800, 600);
        auto& node = rig.add (std::make_unique<test::GenericNode> (NodeType::pattern), 100.0f, 80.0f, "A");
        rig.add (std::make_unique<test::GenericNode> (NodeType::pattern), 400.0f, 300.0f, "B");

        auto& map = rig.canvas.getMinimap();
        auto* cache = new CountingCache();
        // The component owns the cache from here and deletes it when another is set, so the
        // pointer must not be used after the reset to nullptr that ends the loop body.
        map.setCachedComponentImage (cache);

        map.frameTick();
        EXPECT_GT (cache->requests, 0) << "the first tick draws";
        map.frameTick();
        map.frameTick();

        c.change (rig, node);
        // Read after the change, because a change such as a resize can ask for repaints itself,
        // and only the tick's own requests should count.
        const auto before = cache->requests;
        map.frameTick();
        EXPECT_EQ (cache->requests > before, c.repaints);

        const auto after = cache->requests;
        map.frameTick();
        EXPECT_EQ (cache->requests, after) << "a second tick after the change";
        map.setCachedComponentImage (nullptr);
    }
}
