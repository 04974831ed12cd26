/*
 * Draws one automation source as a curve over beats and lets the mouse add, move, remove and
 * sketch its breakpoints. The beats in view run from viewStart to viewEnd. Scrolling, zooming and
 * changes of content set viewStart, zoom or contentLength and then call updateVisibleRange(),
 * which limits them and works out viewEnd. Painting and mouse handling share the same four mapping
 * methods, so a hit test agrees with what is drawn. Edits made with the mouse are gathered into
 * one report per gesture, and a timer keeps up with playback, recording and the length of the
 * song.
 */
#include "ui/song/panels/AutomationLanePanel.h"

#include "core/project/KalvoProject.h"
#include "core/song/SongController.h"
#include "ui/look/KalvoLookAndFeel.h"
#include "ui/dialogs/DialogOwner.h"
#include "ui/look/KalvoTheme.h"
#include "ui/song/panels/AutomationEditorWindow.h"

#include <cmath>

namespace kalvo
{

namespace
{
// Height of the button row, distance from the top to the plot area, and height of the scroll strip
// at the bottom; resized() and getPlotBounds() must use the same figures or the parts overlap.
constexpr int toolRowHeight = 22, plotTopInset = 24, stripHeight = 14;
constexpr int gridBeats = 4;
constexpr double minGridSpacing = 3.0; // pixels

/** Takes up to `wanted` pixels of what is left after a gap of up to 4. */
juce::Rectangle<int> takeAfterGap (juce::Rectangle<int>& row, int wanted)
{
    // With 30 pixels left and 40 wanted, 4 go to the gap and 26 to the component. With 3 left the
    // gap takes them all and the component gets width 0.
    row.removeFromLeft (std::min (row.getWidth(), 4));
    return row.removeFromLeft (std::min (row.getWidth(), wanted));
}
} // namespace

AutomationLanePanel::AutomationLanePanel (AutomationSource* s) : source (s)
{
    setTitle ("Automation Editor");
    setDescription ("Parameter automation editor");

    recordButton.setTooltip ("Arm automation recording");
    recordButton.setClickingTogglesState (true);
    lookAndFeelChanged();
    recordButton.onClick = [this]
    {
        // The source can be gone while the panel still shows, so every handler fetches it anew and
        // tests it.
        auto* automation = source.get();
        if (automation == nullptr)
            return;
        if (recordButton.getToggleState())
            automation->beginRecording();
        else
            automation->endRecording();
        reportEdit();
        repaint();
    };

    clearButton.setTooltip ("Clear all breakpoints");
    clearButton.onClick = [this]
    {
        if (auto* automation = source.get())
        {
            automation->clearBreakpoints();
            reportEdit();
            repaint();
        }
    };

    windowButton.setButtonText (juce::String::charToString ((juce::juce_wchar) 0xE89D));
    windowButton.setTooltip ("Open in editor window");
    windowButton.onClick = [this] { openInWindow(); };

    // Item ids start at 1 because JUCE keeps 0 for no selection. Taking one away gives the mode,
    // so Step, with id 2, is stored as 1.
    interpolationBox.addItem ("Linear", 1);
    interpolationBox.addItem ("Step", 2);
    interpolationBox.addItem ("Smooth", 3);
    interpolationBox.setSelectedId (1, juce::dontSendNotification);
    interpolationBox.onChange = [this]
    {
        const auto mode = interpolationBox.getSelectedId() - 1;
        auto* automation = source.get();
        if (automation == nullptr || mode < AutomationSource::linear || mode > AutomationSource::smooth)
            return;
        automation->interpolation = mode;
        reportEdit();
        repaint();
    };

    zoomStrip.getScrollBar().setTitle ("Automation scroll");
    zoomStrip.getScrollBar().setSingleStepSize (1.0);
    // The scroll bar's range is in beats, so start can be used as viewStart directly.
    // updateVisibleRange() writes the limited value back to the bar without a notification, which
    // keeps this from calling itself.
    zoomStrip.onScroll = [this] (double start)
    {
        viewStart = start;
        updateVisibleRange();
        repaint();
    };
    // The strip gives no mouse position, so its zoom holds the beat in the middle of the plot
    // still.
    zoomStrip.onZoom = [this] (float factor) { zoomAround (factor, getPlotBounds().getCentreX()); };

    for (auto* c : std::initializer_list<juce::Component*> { &recordButton, &clearButton, &windowButton,
                                                             &interpolationBox, &zoomStrip })
        addAndMakeVisible (c);

    recomputeContentLength();
    startTimerHz (timerHz);
}

AutomationLanePanel::~AutomationLanePanel() { stopTimer(); }

void AutomationLanePanel::lookAndFeelChanged()
{
    // The button keeps its own copy of the colour, so it has to be set again whenever the look
    // changes; the constructor calls this for the first time.
    recordButton.setColour (juce::TextButton::buttonOnColourId, KalvoTheme::record().darker (0.4f));
}

void AutomationLanePanel::setProject (KalvoProject* p)
{
    project = p;
    // The project's sections count towards the content length, so the range must follow a change
    // of project.
    recomputeContentLength();
    repaint();
}

std::vector<AutomationLanePanel::SectionMarker> AutomationLanePanel::getSectionMarkers() const
{
    std::vector<SectionMarker> markers;
    if (project == nullptr)
        return markers;

    // Song mode wins over the scene arrangement, as in getArrangementBeats(). A song without
    // sections then gives no markers, even if the arrangement is enabled.
    if (auto* controller = project->getSongController(); controller != nullptr && controller->isSongModeEnabled())
    {
        for (const auto& section : controller->getDocument().sections)
            markers.push_back ({ section.startBeat, section.name });
        return markers;
    }

    const auto& arrangement = project->getArrangement();
    if (arrangement.enabled)
    {
        // The arrangement counts in bars and the markers in beats: a section at bar 8 with 4 beats
        // per bar gets beat 32.
        const auto bar = (double) std::max (project->getBeatsPerBar(), 1);
        for (const auto& section : arrangement.sections)
            markers.push_back ({ section.startBar * bar, section.name });
    }
    return markers;
}

double AutomationLanePanel::getArrangementBeats() const
{
    if (project == nullptr)
        return 0.0;

    if (auto* controller = project->getSongController(); controller != nullptr && controller->isSongModeEnabled())
    {
        // Takes the furthest end of any section, so the order of the sections does not matter and
        // gaps between them count.
        double end = 0.0;
        for (const auto& section : controller->getDocument().sections)
            end = std::max (end, section.startBeat + section.lengthBeats);
        return end;
    }

    const auto& arrangement = project->getArrangement();
    return arrangement.enabled ? arrangement.getTotalBeats (std::max (project->getBeatsPerBar(), 1)) : 0.0;
}

void AutomationLanePanel::reportEdit()
{
    if (onEdited)
        onEdited();
}

//==============================================================================
void AutomationLanePanel::recomputeContentLength()
{
    contentLength = minContentBeats;
    if (auto* automation = source.get())
    {
        const auto points = automation->getBreakpoints();
        // Looks only at the last breakpoint, so it relies on the list being sorted by beat. A last
        // point at beat 30 asks for 34 beats, which leaves room to add more after it.
        if (! points.empty())
            contentLength = std::max (points.back().beat + 4.0, minContentBeats);
    }
    // Kept in a member because refreshTick() compares against it to notice that the song has
    // changed length. A value that is not finite is left out of contentLength, since the zoom and
    // the scroll bar are computed from that.
    arrangementBeats = getArrangementBeats();
    if (std::isfinite (arrangementBeats))
        contentLength = std::max (contentLength, arrangementBeats);
    updateVisibleRange();
}

void AutomationLanePanel::updateVisibleRange()
{
    zoom = juce::jlimit (minZoom, maxZoom, zoom);
    // With 64 beats of content and a zoom of 2, 32 beats are visible and viewStart may be at most
    // 32; a wanted start of 40 becomes 32 and viewEnd 64. When more is visible than there is
    // content, the view starts at 0.
    const auto visible = contentLength / zoom;
    viewStart = viewStart < 0.0 ? 0.0 : std::min (viewStart, std::max (contentLength - visible, 0.0));
    viewEnd = viewStart + visible;
    auto& bar = zoomStrip.getScrollBar();
    bar.setRangeLimits (0.0, std::max (contentLength, 0.0), juce::dontSendNotification);
    bar.setCurrentRange (viewStart, visible, juce::dontSendNotification);
}

void AutomationLanePanel::zoomAround (float factor, float x)
{
    // The beat under x must be read before zoom changes; viewStart is then solved so that this
    // beat lands on x again. A quarter of the way into the plot, with 64 beats and a zoom going
    // from 1 to 2, that is beat 16, and viewStart becomes 16 - 0.25 * 32 = 8. updateVisibleRange()
    // may still move it at the ends.
    const auto beat = xToBeat (x);
    zoom = juce::jlimit (minZoom, maxZoom, zoom * factor);
    const auto plot = getPlotBounds();
    if (plot.getWidth() > 0.0f)
        viewStart = beat - (double) (x - plot.getX()) / plot.getWidth() * (contentLength / zoom);
    updateVisibleRange();
    repaint();
}

//==============================================================================
juce::Rectangle<float> AutomationLanePanel::getPlotBounds() const
{
    const auto w = getWidth(), h = getHeight();
    const auto top = std::min (h, plotTopInset);
    // For a panel of 300 by 200 the plot is at 4, 26 with a size of 292 by 158. It ends at 184,
    // two pixels above the scroll strip. Small panels give a height of 0, never a negative one.
    const auto height = std::max (h - top - std::min (h - top, stripHeight) - 4, 0);
    return juce::Rectangle<int> (4, top + 2, std::max (w - 8, 0), height).toFloat();
}

float AutomationLanePanel::beatToX (double beat) const
{
    const auto plot = getPlotBounds();
    const auto span = viewEnd - viewStart;
    // An empty range would divide by zero; every beat then falls on the left edge.
    if (span <= 0.0)
        return plot.getX();
    return (float) ((beat - viewStart) / span * plot.getWidth()) + plot.getX();
}

double AutomationLanePanel::xToBeat (float x) const
{
    const auto plot = getPlotBounds();
    // The inverse of beatToX(). It does not limit its result, so an x left of the plot gives a
    // beat before viewStart, possibly below 0.
    if (plot.getWidth() <= 0.0f)
        return viewStart;
    return (double) (x - plot.getX()) / plot.getWidth() * (viewEnd - viewStart) + viewStart;
}

float AutomationLanePanel::valueToY (float value) const
{
    const auto plot = getPlotBounds();
    // Equal limits would divide by zero, so the value is put halfway up. Otherwise it is measured
    // from the bottom, because y grows downwards.
    if (topValue - bottomValue == 0.0f)
        return plot.getCentreY();
    return plot.getBottom() - (value - bottomValue) / (topValue - bottomValue) * plot.getHeight();
}

float AutomationLanePanel::yToValue (float y) const
{
    const auto plot = getPlotBounds();
    if (plot.getHeight() <= 0.0f)
        return 0.0f;
    return (plot.getBottom() - y) / plot.getHeight() * (topValue - bottomValue) + bottomValue;
}

//==============================================================================
void AutomationLanePanel::openInWindow()
{
    auto* automation = source.get();
    if (automation == nullptr)
        return;

    // A second panel on the same source, so both show and edit the same breakpoints, while scroll
    // and zoom belong to each panel.
    auto panel = std::make_unique<AutomationLanePanel> (automation);
    panel->setProject (project);
    panel->recomputeContentLength();
    // The window takes the panel and later deletes itself through its close button, so no smart
    // pointer holds it here.
    auto* window = new AutomationEditorWindow ("Automation: " + automation->name, std::move (panel));

    if (auto* owner = DialogOwner::findOwnerFor (getParentComponent()))
        owner->adoptDialog (window);
}

//==============================================================================
void AutomationLanePanel::resized()
{
    const auto w = getWidth(), h = getHeight();
    auto row = juce::Rectangle<int> (2, 0, std::max (w - 4, 0), std::min (h, toolRowHeight));
    // With enough width the controls cover 2 to 38, 42 to 82, 86 to 110 and 114 to 194. In a
    // narrow panel the later ones shrink first, down to nothing.
    recordButton.setBounds (row.removeFromLeft (std::min (row.getWidth(), 36)));
    clearButton.setBounds (takeAfterGap (row, 40));
    windowButton.setBounds (takeAfterGap (row, 24));
    interpolationBox.setBounds (takeAfterGap (row, 80));

    const auto strip = std::min (h, stripHeight);
    // The same side margins as the plot, so the scroll bar lines up with the beats above it.
    zoomStrip.setBounds (4, h - strip, std::max (w - 8, 0), strip);
    updateVisibleRange();
}

void AutomationLanePanel::paint (juce::Graphics& g)
{
    const auto plot = getPlotBounds();
    auto* automation = source.get();
    const auto recording = automation != nullptr && automation->isRecording();

    g.setColour (KalvoTheme::surface().darker (0.2f));
    g.fillRoundedRectangle (plot, 3.0f);
    if (recording)
    {
        g.setColour (KalvoTheme::record().withAlpha (0.08f));
        g.fillRoundedRectangle (plot, 3.0f);
    }

    {
        // Clips the lines, the marker names and the playhead to the plot. The block ends before
        // the curve is painted, so the circle of a breakpoint on the edge is not cut in half.
        juce::Graphics::ScopedSaveState clip (g);
        g.reduceClipRegion (plot.toNearestInt());
        g.setColour (KalvoTheme::surface().brighter (0.1f));
        g.drawHorizontalLine ((int) std::round (valueToY (0.0f)), plot.getX(), plot.getRight());
        // Every 4 beats, or every 8, 16... when they would lie closer than minGridSpacing: a paint
        // draws as many lines as fit the width, however long the song.
        auto stride = (double) gridBeats;
        // With 4000 beats across 400 pixels a beat is 0.1 pixels wide; the stride doubles from 4
        // to 8, 16 and 32, where lines are 3.2 pixels apart. For an empty range this is 0 and
        // doubling never helps, so the upper limit on stride ends the loop.
        const auto pixelsPerBeat = viewEnd > viewStart ? plot.getWidth() / (viewEnd - viewStart) : 0.0;
        while (stride * pixelsPerBeat < minGridSpacing && stride < 1.0e9)
            stride *= 2.0;
        for (int k = 0; viewStart + k * stride <= viewEnd; ++k)
            g.drawVerticalLine ((int) std::round (beatToX (viewStart + k * stride)), plot.getY(), plot.getBottom());

        paintSectionMarkers (g, plot);

        if (project != nullptr)
        {
            // Not tested against the range: a playhead out of view maps outside the plot and the
            // clip removes it.
            const auto x = beatToX (project->getCurrentBeat());
            g.setColour (recording ? KalvoTheme::record() : KalvoTheme::playhead());
            g.drawVerticalLine ((int) std::round (x), plot.getY(), plot.getBottom());
        }
    }

    if (automation == nullptr)
        return;
    // Fetched once per paint, so the curve and its circles come from the same list.
    const auto points = automation->getBreakpoints();
    if (points.empty())
        return;
    paintCurve (g, points, plot);
}

void AutomationLanePanel::paintSectionMarkers (juce::Graphics& g, juce::Rectangle<float> plot)
{
    const float dashes[] = { 4.0f, 4.0f };
    g.setFont (KalvoLookAndFeel::getUiFont (10.0f, 1));
    for (const auto& marker : getSectionMarkers())
    {
        if (marker.beat < viewStart || marker.beat > viewEnd)
            continue;
        const auto x = std::round (beatToX (marker.beat));
        g.setColour (KalvoTheme::textDim().withAlpha (0.4f));
        g.drawDashedLine ({ x, plot.getY(), x, plot.getBottom() }, dashes, 2);
        g.drawText (marker.name, juce::Rectangle<float> (x + 3.0f, plot.getY() + 1.0f, 120.0f, 12.0f),
                    juce::Justification::centredLeft, true);
    }
}

void AutomationLanePanel::paintCurve (juce::Graphics& g, const std::vector<AutomationSource::Breakpoint>& points,
                                      juce::Rectangle<float> plot)
{
    // The caller has tested the source, and the list must not be empty.
    const auto mode = source->interpolation.get();
    juce::Path curve;
    curve.startNewSubPath (plot.getX(), valueToY (AutomationSource::valueAt (points, xToBeat (plot.getX()), mode)));
    // Samples the value every 2 pixels instead of joining the breakpoints, so each interpolation
    // mode is drawn as valueAt() computes it, and the work depends on the width of the plot and
    // not on straight segments between points.
    for (auto x = plot.getX() + 2.0f; x <= plot.getRight(); x += 2.0f)
        curve.lineTo (x, valueToY (AutomationSource::valueAt (points, xToBeat (x), mode)));
    g.setColour (KalvoTheme::cycleColour (0));
    g.strokePath (curve, juce::PathStrokeType (1.5f));

    for (int i = 0; i < (int) points.size(); ++i)
    {
        const auto x = beatToX (points[(size_t) i].beat);
        if (x < plot.getX() || x > plot.getRight())
            continue;
        const auto y = valueToY (points[(size_t) i].value);
        g.setColour (KalvoTheme::text());
        g.fillEllipse (x - 3.0f, y - 3.0f, 6.0f, 6.0f);
        if (i == draggedPoint)
        {
            g.setColour (KalvoTheme::cycleColour (0));
            g.drawEllipse (x - 5.0f, y - 5.0f, 10.0f, 10.0f, 1.5f);
        }
    }
}

//==============================================================================
int AutomationLanePanel::findPointNear (juce::Point<float> position) const
{
    // Callers must have tested the source. The distance is in pixels, so points are equally easy
    // to hit at any zoom. Where several lie within hitRadius, the first in the list is returned,
    // not the nearest; -1 means none.
    const auto points = source->getBreakpoints();
    for (int i = 0; i < (int) points.size(); ++i)
    {
        const juce::Point<float> p { beatToX (points[(size_t) i].beat), valueToY (points[(size_t) i].value) };
        if (p.getDistanceFrom (position) <= hitRadius)
            return i;
    }
    return -1;
}

void AutomationLanePanel::mouseDown (const juce::MouseEvent& e)
{
    auto* automation = source.get();
    // Cleared before any early return, so a press outside the plot cannot report an edit left from
    // before.
    editedInGesture = false;
    if (automation == nullptr || ! getPlotBounds().contains (e.position))
        return;

    if (e.mods.isRightButtonDown())
    {
        const auto hit = findPointNear (e.position);
        if (hit >= 0)
        {
            automation->removeBreakpoint (hit);
            // Only noted here; mouseUp() sends the report.
            editedInGesture = true;
        }
        repaint();
        return;
    }

    // An existing point comes first: Shift starts a stroke only where no point is hit, and on a
    // point it still drags that point.
    draggedPoint = findPointNear (e.position);
    if (draggedPoint < 0 && e.mods.isShiftDown())
    {
        drawing = true;
        lastDrawnBeat = xToBeat (e.position.x);
        automation->addBreakpoint (lastDrawnBeat, yToValue (e.position.y));
        editedInGesture = true;
    }
    repaint();
}

void AutomationLanePanel::mouseDrag (const juce::MouseEvent& e)
{
    auto* automation = source.get();
    if (automation == nullptr)
        return;

    if (draggedPoint >= 0)
    {
        // A drag past the left of the plot can give a negative beat, so the point stops at beat 0.
        automation->setBreakpoint (draggedPoint, std::max (xToBeat (e.position.x), 0.0), yToValue (e.position.y));
        editedInGesture = true;
        repaint();
    }
    else if (drawing)
    {
        const auto beat = std::max (xToBeat (e.position.x), 0.0);
        // Adds a point only after the mouse has moved more than strokeStepBeats in either
        // direction, so a slow stroke does not pile up points. mouseDown() has already marked the
        // gesture as an edit.
        if (std::abs (beat - lastDrawnBeat) > strokeStepBeats)
        {
            automation->addBreakpoint (beat, yToValue (e.position.y));
            lastDrawnBeat = beat;
        }
        repaint();
    }
}

void AutomationLanePanel::mouseUp (const juce::MouseEvent&)
{
    auto* automation = source.get();
    if (automation != nullptr && drawing)
    {
        // A stroke leaves many points; they are thinned once, at its end, and before the report,
        // so that the listener finds the final list.
        automation->simplifyBreakpoints (strokeTolerance);
        repaint();
    }
    // Cleared even when the source has gone during the gesture, so the next one starts fresh.
    draggedPoint = -1;
    drawing = false;
    // Every change a gesture made is one edit, however short the drag was.
    if (automation != nullptr && std::exchange (editedInGesture, false))
        reportEdit();
    repaint();
}

void AutomationLanePanel::mouseDoubleClick (const juce::MouseEvent& e)
{
    auto* automation = source.get();
    if (automation == nullptr || ! getPlotBounds().contains (e.position) || e.mods.isRightButtonDown())
        return;
    automation->addBreakpoint (xToBeat (e.position.x), yToValue (e.position.y));
    // JUCE sends the double click after the mouse-up, where editedInGesture has been used up, so
    // this edit is reported here.
    reportEdit();
    repaint();
}

void AutomationLanePanel::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (source.get() == nullptr)
        return;
    if (e.mods.isCtrlDown())
    {
        zoomAround (wheel.deltaY * 0.3f + 1.0f, e.position.x);
        return;
    }
    // A sideways delta counts first here, the vertical one only when it is zero. A delta of 1
    // moves 15 percent of the visible beats: with 32 in view, a delta of 0.5 moves 2.4.
    const auto delta = wheel.deltaX != 0.0f ? wheel.deltaX : wheel.deltaY;
    viewStart -= (contentLength / zoom) * delta * 0.15;
    updateVisibleRange();
    repaint();
}

//==============================================================================
void AutomationLanePanel::refreshTick()
{
    auto* automation = source.get();
    if (project == nullptr || automation == nullptr)
        return;
    const auto recording = automation->isRecording();
    // Recording may be switched from elsewhere, such as a second panel on the same source. Without
    // a notification the button follows and does not start or stop it again.
    recordButton.setToggleState (recording, juce::dontSendNotification);
    // The length is polled, since this panel is not told when sections are edited.
    if (getArrangementBeats() != arrangementBeats)
    {
        recomputeContentLength();
        repaint();
    }
    // An idle panel is not repainted on every tick; only a moving playhead or incoming points need
    // it.
    if (project->isPlaying() || recording)
        repaint();
}

} // namespace kalvo
