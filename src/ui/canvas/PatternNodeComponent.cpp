/*
 * Draws a pattern's notes as a small piano roll with the lane playheads on top. The frame tick
 * calls refreshFromNode, which copies the playheads into lanes and asks for a repaint if they
 * moved; paintBody then draws the playheads from that copy. The notes take another path: each
 * paint copies them afresh from the pattern under its lock.
 */
#include "ui/canvas/PatternNodeComponent.h"
#include "ui/canvas/NodeBodyText.h"
#include "ui/look/KalvoTheme.h"
#include "composition/patterns/Pattern.h"

#include <cmath>

namespace kalvo
{

PatternNodeComponent::PatternNodeComponent (CompositionNode* n) : NodeComponent (n), pattern (kindCast<Pattern> (n))
{
    setSize (160, 110);
}

int PatternNodeComponent::getNumOutputs() const
{
    // Routing mode 1 gives each lane its own output; any other mode, or a null pattern, leaves
    // one.
    return pattern != nullptr && pattern->getActiveStateData().outputRouting == 1 ? Pattern::numLanes : 1;
}

void PatternNodeComponent::refreshFromNode()
{
    if (pattern == nullptr)
        return;

    const auto now = pattern->getLanePlayheads();
    auto changed = false;
    auto sounding = false;

    for (size_t k = 0; k < now.size(); ++k)
    {
        sounding = sounding || now[k].soundingCount > 0;
        // Movement up to 1e-9 counts as none, so standing lanes request no repaint.
        changed = changed || std::abs (now[k].progress - lanes[k].progress) > 1e-9
                  || now[k].soundingCount != lanes[k].soundingCount;
    }

    // Renewed on every refresh while a lane sounds, so a held note keeps the flash up.
    if (sounding)
        activityPulse = 1.0f;

    if (changed)
    {
        for (size_t k = 0; k < now.size(); ++k)
            lanes[k] = now[k];

        repaint();
    }
}

void PatternNodeComponent::paintBody (juce::Graphics& g, juce::Rectangle<float> body)
{
    if (pattern == nullptr)
        return;

    std::vector<Note> notes;
    double length = 4.0;

    {
        // The spin lock covers just the copy, never the drawing, and keeps notes and length from
        // the same state together.
        const juce::SpinLock::ScopedLockType sl (pattern->notesSwapLock);
        notes = pattern->getActiveStateData().notes;
        length = pattern->getActiveStateData().length;
    }

    if (notes.empty())
    {
        drawPlaceholder (g, body, "Empty");
        return;
    }

    int lo = 127, hi = 0;

    for (const auto& n : notes)
    {
        lo = juce::jmin (lo, n.pitch);
        hi = juce::jmax (hi, n.pitch);
    }

    // One row a pitch from lo to hi (two at least), the highest touching the body's top.
    const auto rows = (float) juce::jmax (2, hi - lo + 1);
    // Pitches 60 to 64 in a body 50 high give 5 rows of 10, so 60 fills the bottom row. A single
    // pitch gets two rows and fills the lower half.
    const auto noteHeight = body.getHeight() / rows;
    const auto beats = length > 0.0 ? (float) length : 1.0f;

    const juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (body.toNearestInt());
    g.setColour (KalvoTheme::accent());

    for (const auto& n : notes)
    {
        const auto x = body.getX() + (float) n.start / beats * body.getWidth();
        const auto y = body.getBottom() - (float) (n.pitch - lo + 1) * noteHeight;
        g.fillRoundedRectangle (x, y, juce::jmax ((float) n.duration / beats * body.getWidth(), 2.0f), noteHeight,
                                1.0f);
    }

    for (int k = 0; k < Pattern::numLanes; ++k)
    {
        if (! pattern->lanes[(size_t) k].settings.enabled || lanes[(size_t) k].progress <= 0.0)
            continue;

        const auto x = body.getX() + (float) lanes[(size_t) k].progress * body.getWidth();
        g.setColour (laneColour (k).withAlpha (0.7f));
        g.fillRect (x - 1.0f, body.getY(), 2.0f, body.getHeight());
    }
}

} // namespace kalvo
