/*
 * Shows a slicer's audio with its slices and turns the mouse into marker edits, slice auditions or
 * scrub positions. A press picks one gesture, remembered in draggedMarker, auditionedSlice or
 * scrubbing; the drag follows it and the release ends it. Marker edits go straight into the node's
 * own list, and the next paint reads them back from there. Positions pass through fracToX and
 * xToFrac, which share one zoomed view with the scroll strip. Painting blits a cached layer, then
 * adds the sounding slices and the scrub playhead on top.
 */
#include "ui/editors/samples/SlicerWaveformDisplay.h"

#include "composition/nodes/NodeType.h"
#include "composition/sampling/Slicer.h"
#include "ui/editors/samples/SliceMarkerLimits.h"
#include "ui/look/KalvoLookAndFeel.h"
#include "ui/look/KalvoTheme.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kalvo
{

SlicerWaveformDisplay::SlicerWaveformDisplay()
{
    setTitle ("Slicer Display");
    setDescription ("Audio slicer waveform with slice markers");
    zoomStrip.getScrollBar().setTitle ("Slicer scroll");
    // The new start goes through clampView before the repaint, the same step nodeChanged and
    // resized take, so paint works from a clamped view.
    zoomStrip.onScroll = [this] (double start)
    {
        view.setStart (start);
        clampView();
        repaint();
    };
    // The strip gives a factor but no pointer position, so the middle of the frame is the point to
    // zoom about; the wheel handler passes the mouse x instead.
    zoomStrip.onZoom = [this] (float factor) { zoomAround (factor, getFrame().getCentreX()); };
    addAndMakeVisible (zoomStrip);
    UiFrameClock::Pump::instance().addListener (this, frameHz);
}

// The constructor registered this object with the shared pump. It has to come off the list here,
// or a later tick would reach a destroyed component.
SlicerWaveformDisplay::~SlicerWaveformDisplay() { UiFrameClock::Pump::instance().removeListener (this); }

// The node itself is not stored, so a change needs no more than a clamped view and a repaint;
// paint then looks up the node and compares the layer key.
void SlicerWaveformDisplay::nodeChanged()
{
    clampView();
    repaint();
}

void SlicerWaveformDisplay::setScrubMode (bool on)
{
    scrubMode = on;
    scrubbing = false;
    repaint();
}

//==============================================================================
juce::Rectangle<float> SlicerWaveformDisplay::getFrame() const { return getLocalBounds().toFloat().reduced (1.0f); }

// Cuts from the bottom in the same order as getWaveformArea: scroll strip first, then labels. In a
// component 100 high the frame runs from 1 to 99, the strip takes 85 to 99, the labels 69 to 85
// and the waveform keeps 1 to 69. The minima keep a very low component from giving away more
// height than it has.
juce::Rectangle<float> SlicerWaveformDisplay::getLabelStrip() const
{
    auto rest = getFrame();
    rest.removeFromBottom (std::min ((float) stripHeight, rest.getHeight()));
    return rest.removeFromBottom (std::min ((float) labelHeight, rest.getHeight()));
}

juce::Rectangle<float> SlicerWaveformDisplay::getWaveformArea() const
{
    auto rest = getFrame();
    rest.removeFromBottom (std::min ((float) stripHeight, rest.getHeight()));
    rest.removeFromBottom (std::min ((float) labelHeight, rest.getHeight()));
    return rest;
}

// The length passed to the view is 1.0 because positions here are fractions of the whole audio;
// callers divide a sample index by the frame count first.
double SlicerWaveformDisplay::fracToX (double fraction) const { return view.toX (fraction, 1.0, getFrame()); }

double SlicerWaveformDisplay::xToFrac (double x) const { return view.fromX (x, 1.0, getFrame()); }

void SlicerWaveformDisplay::clampView() { view.clamp (1.0, zoomStrip.getScrollBar()); }

void SlicerWaveformDisplay::zoomAround (float factor, double x)
{
    view.zoomAround (factor, x, 1.0, getFrame(), zoomStrip.getScrollBar());
    repaint();
}

void SlicerWaveformDisplay::resized()
{
    const auto frame = getFrame().toNearestInt();
    zoomStrip.setBounds (frame.withTop (frame.getBottom() - std::min (stripHeight, frame.getHeight())));
    clampView();
}

// Slice 13, for example, is note 61: 61 % 12 = 1 gives "C#" and 61 / 12 - 2 = 3 gives the octave,
// so "C#3". The slice must not be negative enough to take the note below 0, as the remainder
// indexes the table.
juce::String SlicerWaveformDisplay::sliceLabel (int slice)
{
    static const char* const names[] { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    const auto note = 48 + slice;
    return juce::String (names[note % 12]) + juce::String (note / 12 - 2);
}

//==============================================================================
void SlicerWaveformDisplay::frameTick()
{
    auto* s = node();

    if (s == nullptr)
        return;

    auto& thumbnail = s->getThumbnail();
    // A length of zero means there is no audio, which does not count as loading. Otherwise ticks
    // repaint until the thumbnail is complete, so peaks show up as they arrive.
    const auto loading = thumbnail.getTotalLength() > 0.0 && ! thumbnail.isFullyLoaded();

    // The scrub position is a callback that announces no changes, so scrub mode repaints on every
    // tick. A fully loaded display with no slice sounding is left alone.
    if (scrubMode || loading || s->activeSliceMask->load (std::memory_order_relaxed) != 0)
        repaint();
}

void SlicerWaveformDisplay::scrubAt (juce::Point<float> position, bool down)
{
    if (! onScrub)
        return;

    const auto frame = getFrame();
    // The height covers waveform and labels but not the scroll strip. With a frame 198 high it is
    // 184, so a press 92 below the top reports 0.5. A frame no higher than the strip reports 0
    // rather than dividing by zero or less.
    const auto height = frame.getHeight() - (float) stripHeight;
    const auto level = height > 0.0f ? juce::jlimit (0.0, 1.0, (double) ((position.y - frame.getY()) / height)) : 0.0;
    onScrub (juce::jlimit (0.0, 1.0, xToFrac (position.x)), level, down);
}

void SlicerWaveformDisplay::mouseDown (const juce::MouseEvent& e)
{
    auto* s = node();

    if (s == nullptr)
        return;

    // The frame count divides the marker positions below, so a node without audio ends the press
    // here, in scrub mode too.
    const auto frames = (std::int64_t) s->getAudioBuffer().getNumSamples();

    if (frames <= 0)
        return;

    // Scrub mode takes the whole press: no marker is grabbed and no slice auditioned. The
    // scrubbing flag then routes the drag and the release to scrubAt.
    if (scrubMode)
    {
        scrubAt (e.position, true);
        scrubbing = true;
        return;
    }

    const auto markers = s->getSliceMarkers();
    const auto x = (double) e.position.x;

    // Markers are tried before slices, so a press less than 6 pixels from one grabs it instead of
    // auditioning. The search starts at 1 because the first marker stays fixed. Where several are
    // in reach, the lowest index wins.
    for (size_t i = 1; i < markers.size(); ++i)
    {
        if (std::abs (x - fracToX ((double) markers[i] / (double) frames)) < grabRadius)
        {
            draggedMarker = (int) i;
            markerAtPress = markers[i];
            return;
        }
    }

    draggedMarker = -1;

    for (size_t i = 0; i < markers.size(); ++i)
    {
        // A slice ends where the next marker starts, and the last one ends with the audio.
        const auto end = i + 1 < markers.size() ? markers[i + 1] : frames;

        // The span includes its left edge but not its right one, so a point on a boundary belongs
        // to the later slice alone. A press outside the slices auditions nothing.
        if (fracToX ((double) markers[i] / (double) frames) <= x && x < fracToX ((double) end / (double) frames))
        {
            auditionedSlice = (int) i;

            if (onSliceAudition)
                onSliceAudition (auditionedSlice, true);
            return;
        }
    }
}

// Edits a copy of the marker list and hands it back whole. Both the drag and the snap on release
// come through here, so both are held to the same limits.
void SlicerWaveformDisplay::moveMarker (Slicer& s, std::int64_t wanted)
{
    auto markers = s.getSliceMarkers();
    const auto frames = (std::int64_t) s.getAudioBuffer().getNumSamples();

    // The list is read afresh from the node and may have become shorter since the press, so the
    // index is checked again. This also turns away -1 (no drag) and the fixed marker 0.
    if (draggedMarker < 1 || draggedMarker >= (int) markers.size())
        return;

    markers[(size_t) draggedMarker] = SliceMarkerLimits::limit (markers, (size_t) draggedMarker, wanted, frames);
    s.setSliceMarkers (std::move (markers));
}

void SlicerWaveformDisplay::mouseDrag (const juce::MouseEvent& e)
{
    if (scrubbing)
    {
        scrubAt (e.position, true);
        return;
    }

    auto* s = node();

    if (s == nullptr || draggedMarker < 0)
        return;

    const auto frames = (double) s->getAudioBuffer().getNumSamples();
    // The fraction is limited before it becomes a sample index, so a pointer dragged outside the
    // component still asks for a position within the audio.
    moveMarker (*s, (std::int64_t) (frames * juce::jlimit (0.0, 1.0, xToFrac (e.position.x))));
    repaint();

    if (onMarkersChanged)
        onMarkersChanged (false);
}

void SlicerWaveformDisplay::mouseUp (const juce::MouseEvent& e)
{
    // The last scrub report carries the release position with down = false, which tells the
    // listener that the gesture is over.
    if (scrubbing)
    {
        scrubAt (e.position, false);
        scrubbing = false;
        return;
    }

    // The snap starts from where the marker now stands, not from the mouse position, so it refines
    // the already limited result of the last drag. A plain click on a marker is snapped and
    // reported as well.
    if (auto* s = node(); s != nullptr && draggedMarker >= 1)
    {
        const auto markers = s->getSliceMarkers();

        if (draggedMarker < (int) markers.size())
        {
            // The zero crossing may lie past a neighbour: the limits hold it back.
            moveMarker (*s, s->refineSlicePoint (markers[(size_t) draggedMarker]));
            repaint();

            if (onMarkersChanged)
                onMarkersChanged (true);
        }
    }

    // Cleared only after the snap, because moveMarker reads the index from this member.
    draggedMarker = -1;

    if (auditionedSlice >= 0)
    {
        // The member is reset before the callback runs, so a listener that asks for
        // getAuditionedSlice sees -1. The note-off needs no node and is sent even if the node has
        // gone since the press.
        const auto slice = auditionedSlice;
        auditionedSlice = -1;

        if (onSliceAudition)
            onSliceAudition (slice, false);
    }
}

void SlicerWaveformDisplay::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    view.wheel (wheel, e.mods.isCommandDown(), e.position.x, 1.0, getFrame(), zoomStrip.getScrollBar());
    repaint();
}

//==============================================================================
void SlicerWaveformDisplay::paint (juce::Graphics& g)
{
    const auto frame = getFrame();
    g.setColour (ThumbnailPeakCache::panelFill (*this));
    g.fillRoundedRectangle (frame, 4.0f);

    auto* s = node();

    if (s == nullptr)
        return;

    auto& thumbnail = s->getThumbnail();
    const auto total = thumbnail.getTotalLength();
    const auto area = getWaveformArea();

    // Written as a negated comparison so that a length that is not a number also ends up here.
    if (! (total > 0.0))
    {
        g.setColour (KalvoTheme::textDim());
        g.setFont (12.0f);
        g.drawFittedText ("No Audio Loaded", area.toNearestInt(), juce::Justification::centred, 1);
        return;
    }

    const auto markers = s->getSliceMarkers();
    const auto frames = (double) s->getAudioBuffer().getNumSamples();
    // paintSlices and paintMarkers divide by the frame count, so both are skipped when it is zero,
    // even if the list has markers.
    const auto hasSlices = ! markers.empty() && frames > 0.0;

    // The slices, the waveform and the markers are drawn into an image once per view and
    // set of markers; the 30 Hz repaints blit it and add the slices that sound.
    std::uint64_t markersHash = markers.size();
    // The hash starts from the count and multiplies before each addition, so it depends on the
    // order as well as the values. Moving one marker changes the key without the key having to
    // store the list.
    for (const auto m : markers)
        markersHash = markersHash * 1099511628211ull + (std::uint64_t) m;

    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const LayerKey key { getLocalBounds(),
                         view.getStart(),
                         view.getZoom(),
                         markersHash,
                         thumbnail.getNumSamplesFinished(),
                         thumbnail.getHashCode(),
                         { KalvoTheme::text().getARGB(), KalvoTheme::textDim().getARGB(),
                           KalvoTheme::nodeTypeColour (NodeType::slicer).getARGB(), KalvoTheme::waveform().getARGB() },
                         scale };

    // The first paint has no valid image and always builds one. The peaks keep a cache of their
    // own, so dragging a marker rebuilds this layer but reuses the waveform image while the view
    // stands still.
    if (! (key == layerKey) || ! layer.isValid())
    {
        // The image is sized in physical pixels to stay sharp on scaled displays. At least one
        // pixel each way keeps it valid for an empty component, which would otherwise be rebuilt
        // at each paint.
        layer = juce::Image (juce::Image::ARGB, std::max (1, juce::roundToInt (getWidth() * scale)),
                             std::max (1, juce::roundToInt (getHeight() * scale)), true);
        juce::Graphics lg (layer);
        // With this transform the paint helpers can use component coordinates, the same ones they
        // use when drawing straight to the screen.
        lg.addTransform (juce::AffineTransform::scale (scale));

        if (hasSlices)
            paintSlices (lg, markers, frames, 0, false);

        // The view's fractions become seconds. With 8 s of audio, a start of 0.25 and a zoom of 4,
        // t0 is 2 and t1 is 8 * (0.25 + 0.25) = 4. The outer max keeps the range from running
        // backwards.
        const auto t0 = juce::jlimit (0.0, total, total * view.getStart());
        const auto t1 = std::max (t0, std::min (total * (view.getStart() + 1.0 / view.getZoom()), total));
        peaks.draw (lg, thumbnail, area.toNearestInt(), { t0, t1 }, KalvoTheme::waveform());

        if (hasSlices)
            paintMarkers (lg, markers, frames);

        layerKey = key;
    }

    g.drawImage (layer, getLocalBounds().toFloat());

    // Lit slices change far more often than the layer, so they are left out of its key and tinted
    // over the finished image.
    if (const auto active = s->activeSliceMask->load (std::memory_order_relaxed); hasSlices && active != 0)
        paintSlices (g, markers, frames, active, true);

    if (scrubMode && scrubPosition)
    {
        // The two ends, 0 and 1, draw no playhead, and neither does a position scrolled out of the
        // frame.
        const auto p = (double) scrubPosition();
        const auto x = fracToX (p);

        if (p > 0.0 && p < 1.0 && x >= frame.getX() && x <= frame.getRight())
        {
            g.setColour (KalvoTheme::waveformPlayhead());
            g.fillRect (juce::Rectangle<float> ((float) x - 1.0f, area.getY(), 2.0f, area.getHeight()));
        }
    }
}

// Returns a half-open range of indices. With markers 0, 100, 200, 300 and a view from sample 120
// to 240, upper_bound finds index 2 and one step back gives 1, the slice already running at the
// left edge. lower_bound finds index 3, so slices 1 and 2 are returned.
juce::Range<size_t> SlicerWaveformDisplay::visibleSlices (const std::vector<std::int64_t>& markers, double frames) const
{
    // The markers are ascending: the slices on screen are found by halving, so a paint
    // costs what is on screen, not what the file holds.
    const auto startSample = (std::int64_t) (xToFrac (getFrame().getX()) * frames);
    const auto endSample = (std::int64_t) std::ceil (xToFrac (getFrame().getRight()) * frames);
    const auto first = std::upper_bound (markers.begin(), markers.end(), startSample);
    const auto last = std::lower_bound (markers.begin(), markers.end(), endSample);
    // If the view starts before the first marker, the step back would give -1; the max holds it at
    // 0 before the cast to an unsigned index.
    return { (size_t) std::max<std::ptrdiff_t> (0, first - markers.begin() - 1), (size_t) (last - markers.begin()) };
}

void SlicerWaveformDisplay::paintSlices (juce::Graphics& g, const std::vector<std::int64_t>& markers, double frames,
                                         std::uint64_t active, bool litOnly)
{
    const auto frame = getFrame();
    const auto area = getWaveformArea();
    // Slices that reach past the frame are cut at its edges, so a high zoom does not paint over
    // the border.
    const auto clampX = [&frame] (double x)
    { return (float) juce::jlimit ((double) frame.getX(), (double) frame.getRight(), x); };
    const auto colour = KalvoTheme::nodeTypeColour (NodeType::slicer);
    const auto visible = visibleSlices (markers, frames);
    const auto endOf = [&] (size_t i) { return i + 1 < markers.size() ? (double) markers[i + 1] : frames; };
    const auto spanOf = [&] (size_t i)
    {
        const auto x0 = clampX (fracToX ((double) markers[i] / frames)), x1 = clampX (fracToX (endOf (i) / frames));
        return juce::Rectangle<float> (x0, area.getY(), std::max (0.0f, x1 - x0), area.getHeight());
    };

    // Slices thinner than two pixels on average would only blend their tints: one fill of
    // the blend, then the lit ones.
    const auto crowded = (float) visible.getLength() * 2.0f > frame.getWidth();

    // Being crowded implies at least one visible slice, so getEnd() - 1 cannot wrap around. The
    // alpha 0.085 is the mean of the two alternating tints, 0.05 and 0.12.
    if (crowded && ! litOnly)
    {
        g.setColour (KalvoTheme::text().withAlpha (0.085f));
        g.fillRect (area.withLeft (clampX (fracToX ((double) markers[visible.getStart()] / frames)))
                        .withRight (clampX (fracToX (endOf (visible.getEnd() - 1) / frames))));
    }

    for (size_t i = visible.getStart(); i < visible.getEnd(); ++i)
    {
        // The mask has 64 bits, so slices from index 64 on are never lit. The test comes first
        // because shifting a 64-bit value by 64 or more is undefined.
        const auto lit = i < 64 && ((active >> i) & 1u) != 0;

        if ((crowded || litOnly) && ! lit)
            continue;

        // Odd slices get the stronger tint, which keeps neighbours apart even without a marker
        // line.
        g.setColour (lit ? colour.withAlpha (0.3f) : KalvoTheme::text().withAlpha (i % 2 == 1 ? 0.12f : 0.05f));
        g.fillRect (spanOf (i));
    }
}

void SlicerWaveformDisplay::paintMarkers (juce::Graphics& g, const std::vector<std::int64_t>& markers, double frames)
{
    const auto frame = getFrame();
    const auto area = getWaveformArea();
    const auto labels = getLabelStrip();
    const auto font = KalvoLookAndFeel::getUiFont (9.0f, 1);
    const auto visible = visibleSlices (markers, frames);
    // Starts at a value no visible column can have, so the first line is always drawn.
    auto lastColumn = std::numeric_limits<int>::min();

    for (size_t i = visible.getStart(); i < visible.getEnd(); ++i)
    {
        const auto x = fracToX ((double) markers[i] / frames);
        const auto end = i + 1 < markers.size() ? (double) markers[i + 1] : frames;
        const auto width = fracToX (end / frames) - x;

        // Lines that fall on a pixel column already drawn add nothing.
        if (i >= 1 && x >= frame.getX() && x <= frame.getRight() && (int) x != lastColumn)
        {
            // Skipping the line does not skip the label below: the first slice, and one whose
            // marker lies left of the frame, still reach the label test.
            lastColumn = (int) x;
            g.setColour (KalvoTheme::nodeTypeColour (NodeType::slicer).withAlpha (0.7f));
            g.fillRect (juce::Rectangle<float> ((float) x - 0.75f, area.getY(), 1.5f, area.getHeight()));
        }

        // The width is that of the whole slice on screen scale, so labels appear as zooming in
        // widens the slices past 16 pixels.
        if (width > minLabelWidth)
        {
            g.setColour (KalvoTheme::textDim());
            g.setFont (font);
            g.drawText (
                sliceLabel ((int) i),
                juce::Rectangle<float> ((float) x + 2.0f, labels.getY(), (float) width - 4.0f, labels.getHeight()),
                juce::Justification::centredLeft, false);
        }
    }
}

} // namespace kalvo
