/*
 * Draws a node's audio with its regions and playheads, and turns mouse input into edits of those
 * regions. A press picks a DragMode from what lies under the mouse, drags write limited values
 * through dragTo, and the release snaps the moved edge before the edit callbacks run. Drawing and
 * hit tests share beatsToX, so a handle is grabbed where it is painted. Region ends may be stored
 * as negative for "to the end", so code that needs a position reads them through effective or
 * loopEndOf. The node is looked up anew in each handler and may be null.
 */
#include "ui/editors/samples/WaveformDisplay.h"

#include "composition/sampling/Waveform.h"
#include "ui/look/KalvoTheme.h"
#include "ui/widgets/EdgeMarker.h"

#include <cmath>

namespace kalvo
{

namespace
{
constexpr float handleRadius = 6.0f, sampleHandleRadius = 8.0f, lineWidth = 1.5f, playheadWidth = 2.0f;

// Turns a stored end into a position: with a length of 8, -1 gives 8, while 0 stays 0 because only
// negative values are special.
double effective (double value, double length) { return value < 0.0 ? length : value; }

double quarterBeat (double beats, double length) { return juce::jlimit (0.0, length, std::round (beats * 4.0) / 4.0); }

double loopEndOf (const Waveform& w)
{
    // The sample end cuts the loop short without changing the stored loopEnd: with a length of 8,
    // loopEnd -1 and sampleEnd 6, the loop ends at 6.
    return std::min (effective (w.loopEnd, w.length), effective (w.sampleEnd, w.length));
}

// A loopStart raised by setSampleStart counts as a loop too, after which a press in the ruler no
// longer creates a new one.
bool hasLoop (const Waveform& w) { return w.loopStart > 0.0 || w.loopEnd >= 0.0; }

/** A value at the end of the audio is stored as "to the end" (-1). */
double endValue (double beats, double length) { return beats >= length - 0.01 ? -1.0 : beats; }

juce::Colour darker (juce::Colour c, float by)
{
    // Dividing by 1 + by keeps the hue: with by at 0.2 a channel of 0.6 becomes 0.5. Alpha is left
    // as it is.
    const auto f = 1.0f + by;
    return juce::Colour::fromFloatRGBA (c.getFloatRed() / f, c.getFloatGreen() / f, c.getFloatBlue() / f,
                                        c.getFloatAlpha());
}

/** The sample region's ends keep the loop inside them. Under the graph lock. */
void setSampleStart (Waveform& w, double beats)
{
    w.sampleStart = beats;
    // The loop start is only ever pushed forward here. Moving the sample start from 0 to 2 takes a
    // loop start of 1 to 2, and moving it back to 0 leaves the loop start at 2.
    w.loopStart = std::max (w.loopStart, w.sampleStart);
}

void setSampleEnd (Waveform& w, double beats)
{
    // endValue has a tolerance of 0.01 beats, so with a length of 8 a drag to 7.995 is stored as
    // -1 and not as a trim.
    w.sampleEnd = endValue (beats, w.length);
    const auto newEnd = effective (w.sampleEnd, w.length);

    // Positions are compared, not stored values. An open loop end (-1) counts as the full length,
    // so trimming 8 beats to 6 turns it into an explicit 6; with an untrimmed end it stays -1.
    if (effective (w.loopEnd, w.length) > newEnd)
        w.loopEnd = endValue (newEnd, w.length);
}
} // namespace

// Indexed by lane, in step with lanePlayheads and the node's lanes in paintPlayheads.
const std::array<juce::uint32, 4> WaveformDisplay::laneColours { 0xFFFFFFFF, 0xFFFF7F7F, 0xFF7FFFFF, 0xFFFFFF7F };

WaveformDisplay::WaveformDisplay()
{
    setTitle ("Waveform Display");
    setDescription ("Audio waveform viewer");
    zoomStrip.getScrollBar().setTitle ("Waveform scroll");
    zoomStrip.onScroll = [this] (double start)
    {
        // The start is set first because clampView has to check the new value.
        view.setStart (start);
        clampView();
        repaint();
    };
    // The strip gives only a factor, so the middle of the frame is the fixed point; the wheel
    // handler passes the mouse position instead.
    zoomStrip.onZoom = [this] (float factor) { zoomAround (factor, getFrame().getCentreX()); };
    addAndMakeVisible (zoomStrip);
    startTimerHz (timerHz);
}

WaveformDisplay::~WaveformDisplay() = default;

void WaveformDisplay::nodeChanged()
{
    // The limits of the view come from totalBeats, which may differ for the new node or length.
    clampView();
    repaint();
}

void WaveformDisplay::setScrubMode (bool on)
{
    scrubMode = on;
    repaint();
}

juce::Rectangle<float> WaveformDisplay::getFrame() const { return getLocalBounds().toFloat().reduced (1.0f); }

double WaveformDisplay::stripTop() const
{
    const auto frame = getFrame();
    // The strip never takes more than the frame has: in a frame 10 px high its top is the frame's
    // top.
    return frame.getBottom() - std::min ((float) stripHeight, frame.getHeight());
}

juce::Rectangle<float> WaveformDisplay::getWaveformArea() const
{
    auto frame = getFrame();
    frame.setBottom ((float) stripTop());
    // The ruler gets what the strip has left. A frame 20 px high gives 14 to the strip, 6 to the
    // ruler and nothing to the waveform.
    frame.removeFromTop (std::min ((float) rulerHeight, frame.getHeight()));
    return frame;
}

double WaveformDisplay::totalBeats() const
{
    const auto* w = node();
    // The fallback of 4 also keeps the result above zero, which paint relies on when it divides by
    // it.
    return w != nullptr && w->length > 0.0 ? w->length : 4.0;
}

double WaveformDisplay::beatsToX (double beats) const { return view.toX (beats, totalBeats(), getFrame()); }

double WaveformDisplay::xToBeats (double x) const { return view.fromX (x, totalBeats(), getFrame()); }

void WaveformDisplay::clampView() { view.clamp (totalBeats(), zoomStrip.getScrollBar()); }

void WaveformDisplay::zoomAround (float factor, double x)
{
    view.zoomAround (factor, x, totalBeats(), getFrame(), zoomStrip.getScrollBar());
    repaint();
}

void WaveformDisplay::resized()
{
    const auto frame = getFrame().toNearestInt();
    const auto height = std::min (stripHeight, frame.getHeight());
    zoomStrip.setBounds (frame.withTop (frame.getBottom() - height));
    clampView();
}

//==============================================================================
void WaveformDisplay::scrubAt (juce::Point<float> position, bool down)
{
    const auto* w = node();

    if (w == nullptr || ! onScrub)
        return;

    const auto frame = getFrame();
    // mouseDrag reaches this without checking the length, so the floor of 0.001 prevents a
    // division by zero. With a length of 8, beat 2 gives 0.25, and a drag past either side gives 0
    // or 1.
    const auto where = juce::jlimit (0.0, 1.0, xToBeats (position.x) / std::max (w->length, 0.001));
    const auto height = stripTop() - frame.getY();
    const auto level = height > 0.0 ? juce::jlimit (0.0, 1.0, (position.y - frame.getY()) / height) : 0.0;
    onScrub (where, level, down);
}

void WaveformDisplay::mouseDown (const juce::MouseEvent& e)
{
    auto* w = node();

    // Written as a negated comparison so that a NaN length is rejected along with zero and
    // negative ones.
    if (w == nullptr || ! (w->length > 0.0))
        return;

    if (scrubMode)
    {
        // Scrubbing is handled before the hit tests, so a press in scrub mode can't start a region
        // edit.
        scrubAt (e.position, true);
        dragMode = DragMode::scrub;
        return;
    }

    const auto x = (double) e.position.x;
    const auto length = w->length;

    // This branch always returns, so a press in the ruler never reaches the sample handles, even
    // where they share an x position with a loop handle.
    if (e.position.y < getFrame().getY() + (float) rulerHeight)
    {
        const auto xs = beatsToX (w->loopStart), xe = beatsToX (loopEndOf (*w));

        // Only the horizontal distance counts, and the start is tested first, so it wins when both
        // loop handles are within 6 px of the mouse.
        if (std::abs (x - xs) < handleRadius)
        {
            dragMode = DragMode::loopStart;
            valueAtPress = w->loopStart;
        }
        else if (std::abs (x - xe) < handleRadius)
        {
            dragMode = DragMode::loopEnd;
            valueAtPress = loopEndOf (*w);
        }
        else if (! hasLoop (*w))
        {
            // A new one-beat loop, never shorter than the minimum: a press at the very end
            // starts it that much before the end.
            const auto start = std::max (0.0, std::min (quarterBeat (xToBeats (x), length), length - minLoopBeats));
            // Only the two stores need the lock. With a length of 8, a press at 7.95 rounds to 8,
            // is held at 7.75 for the start, and the end is limited from 8.75 to 8.
            const CompositionNode::ScopedGraphLock lock (*w);
            w->loopStart = start;
            w->loopEnd = std::min (start + 1.0, length);
            // The new loop is left in an end drag, so the same press can go on to size it.
            dragMode = DragMode::loopEnd;
            valueAtPress = w->loopEnd;
            repaint();
        }

        return;
    }

    const auto xs = beatsToX (w->sampleStart), xe = beatsToX (effective (w->sampleEnd, length));

    // A sample edge can be grabbed only once it is trimmed; paintRegions draws its handle under
    // the same condition.
    if (w->sampleStart > 0.0 && std::abs (x - xs) < sampleHandleRadius)
    {
        dragMode = DragMode::sampleStart;
        valueAtPress = w->sampleStart;
    }
    else if (effective (w->sampleEnd, length) < length && std::abs (x - xe) < sampleHandleRadius)
    {
        dragMode = DragMode::sampleEnd;
        valueAtPress = w->sampleEnd;
    }
}

void WaveformDisplay::dragTo (Waveform& w, double beats)
{
    const auto length = w.length;
    const auto d = juce::jlimit (0.0, length, beats);
    const auto sampleEnd = effective (w.sampleEnd, length);
    // Held for the whole switch, so the limits read from the node and the store that depends on
    // them belong together.
    const CompositionNode::ScopedGraphLock lock (w);

    switch (dragMode)
    {
        case DragMode::loopStart:
            // With the loop end at 2, a drag to 1.9 rounds to 2 and is held at 1.75 to keep the
            // minimum length. The outer max lets the sample start win over that minimum.
            w.loopStart = std::max (w.sampleStart, std::min (loopEndOf (w) - minLoopBeats, quarterBeat (d, length)));
            break;
        case DragMode::loopEnd:
            // With the loop start at 1, a drag to 1.1 rounds to 1 and is raised to 1.25. The
            // sample end is applied last, so it wins over the minimum length.
            w.loopEnd =
                endValue (std::min (sampleEnd, std::max (w.loopStart + minLoopBeats, quarterBeat (d, length))), length);
            break;
        // Sample edges use the unrounded d, so they move freely instead of in quarter beats; the
        // setters then keep the loop inside them.
        case DragMode::sampleStart: setSampleStart (w, std::max (0.0, std::min (sampleEnd - minLoopBeats, d))); break;
        case DragMode::sampleEnd: setSampleEnd (w, std::max (w.sampleStart + minLoopBeats, d)); break;
        case DragMode::none:
        case DragMode::scrub: break;
    }
}

void WaveformDisplay::mouseDrag (const juce::MouseEvent& e)
{
    if (dragMode == DragMode::scrub)
    {
        scrubAt (e.position, true);
        return;
    }

    // Fetched again rather than kept from the press, because the node may go away during a drag.
    auto* w = node();

    if (w == nullptr || dragMode == DragMode::none || ! (w->length > 0.0))
        return;

    dragTo (*w, xToBeats (e.position.x));
    repaint();
}

void WaveformDisplay::snapToZeroCrossing (Waveform& w)
{
    const auto length = w.length;

    // The file is read here, outside the lock; only the stores take it. A snap that
    // would leave less than half the minimum loop is not taken.
    const auto snapped = [&w] (double beats) { return w.findNearestTransient (beats); };
    // Half the minimum is 0.125 beats. For a loop from 1 to 1.25, an end snapped to 1.15 is
    // accepted, while 1.1 is refused and the end stays at 1.25.
    const auto keepsLoop = [&] (double start, double end) { return end - start >= minLoopBeats * 0.5; };

    switch (dragMode)
    {
        case DragMode::loopStart:
        {
            const auto s = snapped (w.loopStart);
            if (keepsLoop (s, loopEndOf (w)))
            {
                const CompositionNode::ScopedGraphLock lock (w);
                // A snap can land before the sample start, so the limit from dragTo is applied
                // again.
                w.loopStart = std::max (w.sampleStart, s);
            }
            break;
        }
        case DragMode::loopEnd:
            // A negative end means the end of the audio; it is no beat position that could be
            // snapped.
            if (w.loopEnd >= 0.0)
            {
                const auto s = snapped (w.loopEnd);
                if (keepsLoop (w.loopStart, s))
                {
                    const CompositionNode::ScopedGraphLock lock (w);
                    w.loopEnd = endValue (std::min (s, effective (w.sampleEnd, length)), length);
                }
            }
            break;
        case DragMode::sampleStart:
        {
            const auto s = snapped (w.sampleStart);
            if (keepsLoop (s, effective (w.sampleEnd, length)))
            {
                const CompositionNode::ScopedGraphLock lock (w);
                setSampleStart (w, std::max (0.0, s));
            }
            break;
        }
        case DragMode::sampleEnd:
            // As with the loop end, an open sample end has nothing to snap.
            if (w.sampleEnd >= 0.0)
            {
                const auto s = snapped (w.sampleEnd);
                if (keepsLoop (w.sampleStart, s))
                {
                    const CompositionNode::ScopedGraphLock lock (w);
                    setSampleEnd (w, s);
                }
            }
            break;
        case DragMode::none:
        case DragMode::scrub: break;
    }
}

void WaveformDisplay::mouseUp (const juce::MouseEvent& e)
{
    const auto mode = dragMode;
    // Cleared up front so that each early return below leaves no drag behind.
    dragMode = DragMode::none;

    if (mode == DragMode::scrub)
    {
        scrubAt (e.position, false);
        return;
    }

    auto* w = node();

    if (w == nullptr || mode == DragMode::none)
        return;

    // snapToZeroCrossing chooses the edge by dragMode, so the mode is put back just for that call.
    dragMode = mode;
    snapToZeroCrossing (*w);
    dragMode = DragMode::none;
    repaint();

    // Listeners run after the snap and see the final values. A sample edge calls both callbacks,
    // this one first. A press on a handle without any movement also gets here, so it snaps and
    // reports too.
    if ((mode == DragMode::sampleStart || mode == DragMode::sampleEnd) && onSampleRegionEdited)
        onSampleRegionEdited();

    if (onRegionEdited)
        onRegionEdited();
}

void WaveformDisplay::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    view.wheel (wheel, e.mods.isCommandDown(), e.position.x, totalBeats(), getFrame(), zoomStrip.getScrollBar());
    repaint();
}

void WaveformDisplay::timerCallback()
{
    const auto* w = node();

    if (w == nullptr)
        return;

    // In scrub mode each tick repaints, since paint asks scrubPosition for the current place.
    // Otherwise a tick without playhead movement ends here and costs no repaint.
    if (! scrubMode)
    {
        const auto now = w->getLanePlayheads();
        bool moved = false;

        for (size_t i = 0; i < now.size(); ++i)
            moved = moved || std::abs (now[i] - lanePlayheads[i]) > 1.0e-9;

        if (! moved)
            return;

        // paintPlayheads draws from this copy, so it has to be stored before the repaint.
        lanePlayheads = now;
    }

    repaint();
}

//==============================================================================
void WaveformDisplay::paint (juce::Graphics& g)
{
    const auto frame = getFrame();
    g.setColour (darker (KalvoTheme::background(), 0.2f));
    g.fillRoundedRectangle (frame, 4.0f);

    auto* w = node();

    if (w == nullptr)
        return;

    auto& thumbnail = w->getThumbnail();
    const auto area = getWaveformArea();
    const auto total = thumbnail.getTotalLength();

    // Tests the thumbnail's length, not the node's: the node may have a length in beats while
    // there is no audio to draw.
    if (! (total > 0.0))
    {
        g.setColour (KalvoTheme::textDim());
        g.setFont (12.0f);
        g.drawFittedText ("No Audio Loaded", area.toNearestInt(), juce::Justification::centred, 1);
        return;
    }

    const auto length = totalBeats();
    const auto viewStart = view.getStart();
    // Maps the visible beats to the thumbnail's time. For 8 beats over 4 seconds at zoom 2 with
    // the view starting at beat 2, the range is 1 to 3 seconds.
    const auto t0 = juce::jlimit (0.0, total, viewStart / length * total);
    const auto t1 = std::max (t0, std::min ((viewStart + viewLength()) / length * total, total));
    peaks.draw (g, thumbnail, area.toNearestInt(), { t0, t1 }, KalvoTheme::accent().withAlpha (0.5f));

    // totalBeats falls back to 4, so the waveform can be drawn for a length of 0, but the regions
    // use the node's own length and need a real one.
    if (w->length > 0.0)
        paintRegions (g, *w);

    paintPlayheads (g, *w);
}

void WaveformDisplay::paintRegions (juce::Graphics& g, const Waveform& w)
{
    const auto frame = getFrame();
    const auto area = getWaveformArea();
    // Edges scrolled out of view are moved to the frame's border, so the shading can't spill
    // outside it.
    const auto clampX = [&frame] (double x)
    { return (float) juce::jlimit ((double) frame.getX(), (double) frame.getRight(), x); };
    const auto length = w.length;
    const auto s = clampX (beatsToX (w.sampleStart));
    const auto e = clampX (beatsToX (effective (w.sampleEnd, length)));
    const auto shade = KalvoTheme::shade();

    // Trimmed audio gets a stronger shade (1.4) than audio that is kept but lies outside the loop
    // (0.75, below).
    g.setColour (shade.withMultipliedAlpha (1.4f));
    g.fillRect (area.withRight (s));
    g.fillRect (area.withLeft (e));

    g.setColour (KalvoTheme::waveformRegion().withAlpha (0.7f));

    if (w.sampleStart > 0.0)
    {
        g.fillRect (s - lineWidth * 0.5f, area.getY(), lineWidth, area.getHeight());
        g.fillRect (s, area.getBottom() - 6.0f, 6.0f, 6.0f);
    }

    if (effective (w.sampleEnd, length) < length)
    {
        g.fillRect (e - lineWidth * 0.5f, area.getY(), lineWidth, area.getHeight());
        g.fillRect (e - 6.0f, area.getBottom() - 6.0f, 6.0f, 6.0f);
    }

    auto ruler = frame.withHeight (std::min ((float) rulerHeight, frame.getHeight()));
    g.setColour (darker (KalvoTheme::surface(), 0.3f));
    g.fillRect (ruler);

    // Left unclamped so that an edge marker scrolls out of the ruler instead of sticking to its
    // border.
    const auto ls = (float) beatsToX (w.loopStart), le = (float) beatsToX (loopEndOf (w));
    const auto loopPart = ruler.withLeft (std::max (ls, ruler.getX())).withRight (std::min (le, ruler.getRight()));
    const auto looped = hasLoop (w);

    if (! loopPart.isEmpty())
    {
        // Without a loop of its own the node still shows the played span, but fainter and without
        // the outline.
        g.setColour (KalvoTheme::accent().withAlpha (looped ? 0.5f : 0.2f));
        g.fillRect (loopPart);

        if (looped)
        {
            g.setColour (KalvoTheme::accent().withAlpha (0.8f));
            g.drawRect (loopPart, lineWidth);
        }
    }

    {
        // The block ends the clip to the ruler; the shading and lines that follow are drawn below
        // it.
        const juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (ruler.toNearestInt());
        drawEdgeMarker (g, ruler, ls, true);
        drawEdgeMarker (g, ruler, le, false);
    }

    const auto cls = clampX (ls), cle = clampX (le);
    g.setColour (shade.withMultipliedAlpha (0.75f));

    if (cls > s)
        g.fillRect (area.withLeft (s).withRight (cls));

    if (e > cle)
        g.fillRect (area.withLeft (cle).withRight (e));

    g.setColour (KalvoTheme::accent().withAlpha (0.6f));
    g.fillRect (cls - lineWidth * 0.5f, area.getY(), lineWidth, area.getHeight());
    g.fillRect (cle - lineWidth * 0.5f, area.getY(), lineWidth, area.getHeight());
}

void WaveformDisplay::paintPlayheads (juce::Graphics& g, const Waveform& w)
{
    const auto frame = getFrame();
    const auto area = getWaveformArea();
    const auto line = [&] (double fraction, juce::Colour colour)
    {
        const auto x = beatsToX (fraction * w.length);

        // A playhead outside the view is skipped, not clamped, so it doesn't appear to wait at the
        // border.
        if (x >= frame.getX() && x <= frame.getRight())
        {
            g.setColour (colour);
            g.fillRect ((float) x - playheadWidth * 0.5f, area.getY(), playheadWidth, area.getHeight());
        }
    };

    if (scrubMode && scrubPosition)
    {
        const auto p = (double) scrubPosition();

        // Exactly 0 and exactly 1 draw no line.
        if (p > 0.0 && p < 1.0)
            line (p, KalvoTheme::waveformPlayhead());
    }

    for (size_t i = 0; i < lanePlayheads.size(); ++i)
        if (w.lanes[i].enabled && lanePlayheads[i] > 0.0)
            line (lanePlayheads[i], juce::Colour (laneColours[i]).withAlpha (0.8f));
}

} // namespace kalvo
