/*
 * Paints the song view from the areas and timeline model that the layout prepared. paint() fills
 * the backgrounds first, then has the library list, overview, ruler and section band drawn, then
 * the visible part and automation rows, and last the playhead, marquee, drop preview and hints, so
 * later layers cover earlier ones. Beats become pixels through the model, except in the overview,
 * which fits the whole song into its width. A drag in progress is previewed by shifting what is
 * drawn, and work per clip is capped so that long songs stay affordable to repaint.
 */
#include "core/project/KalvoProject.h"
#include "song/parameters/ParameterBinding.h"
#include "song/scenes/SceneManager.h"
#include "ui/look/KalvoLookAndFeel.h"
#include "ui/song/SongViewImpl.h"

#include <algorithm>
#include <cmath>

namespace kalvo
{
namespace
{

juce::Font uiFont (float size, int weight) { return KalvoLookAndFeel::getUiFont (size, weight); }

} // namespace

// The check comes first because findColour() on an id that nobody has set asserts and returns
// black instead of reporting that it is missing.
juce::Colour SongView::Impl::colour (int id, juce::Colour fallback) const
{
    if (owner.isColourSpecified (id) || owner.getLookAndFeel().isColourSpecified (id))
        return owner.findColour (id);
    return fallback;
}

juce::Colour SongView::Impl::background() const { return owner.findColour (juce::ResizableWindow::backgroundColourId); }
juce::Colour SongView::Impl::text() const { return owner.findColour (juce::Label::textColourId); }
juce::Colour SongView::Impl::accent() const { return owner.findColour (juce::Slider::thumbColourId); }
juce::Colour SongView::Impl::surface() const
{
    return colour (KalvoLookAndFeel::panelColourId, background().interpolatedWith (text(), 0.04f));
}

// Falls back to the accent colour when there is no document or the part is not in it.
juce::Colour SongView::Impl::partColour (const juce::Uuid& partId) const
{
    if (auto* doc = getDocument())
        if (const auto* part = doc->findPart (partId))
            return juce::Colour (part->colour);
    return accent();
}

void SongView::Impl::paint (juce::Graphics& g)
{
    const auto textColour = text();
    g.fillAll (background());
    g.setColour (surface());
    g.fillRect (areas.toolbar);
    g.fillRect (areas.selectionStrip);
    g.setColour (colour (KalvoLookAndFeel::inputBackgroundColourId, background()));
    g.fillRect (areas.library);

    g.setColour (textColour);
    g.setFont (uiFont (14.0f, 3));
    g.drawText ("Library", areas.libraryTitle, juce::Justification::centredLeft, true);

    g.setColour (colour (KalvoLookAndFeel::hairlineColourId, textColour.withAlpha (0.12f)));
    // The hairline stands 8 px left of the transport buttons and is 5 px shorter than the group at
    // each end.
    if (! areas.transportGroup.isEmpty())
        g.fillRect (areas.transportGroup.getX() - 8, areas.transportGroup.getY() + 5, 1,
                    std::max (areas.transportGroup.getHeight() - 10, 0));

    g.setColour (textColour.withAlpha (0.13f));
    g.fillRect (0, areas.toolbar.getBottom() - 1, owner.getWidth(), 1);
    g.fillRect (0, areas.selectionStrip.getY(), owner.getWidth(), 1);
    g.fillRect (areas.library.getRight() - 1, areas.library.getY(), 1, areas.library.getHeight());

    // The splitter area is empty unless the layout made an editor pane, so the grip appears only
    // together with the pane.
    if (! areas.splitter.isEmpty())
    {
        g.setColour (textColour.withAlpha (0.2f));
        g.fillRoundedRectangle (juce::Rectangle<float> (40.0f, 2.0f).withCentre (areas.splitter.getCentre().toFloat()),
                                1.0f);
    }

    paintSourceList (g);
    paintOverview (g);
    paintRuler (g);
    paintSections (g);

    {
        juce::Graphics::ScopedSaveState state (g);
        // Rows scrolled partly out of view would otherwise paint over the section band or the
        // strip below. The clip includes the header column because each row paints its own header,
        // and it ends with this block so that the playhead can reach up into the ruler.
        g.reduceClipRegion (areas.laneHeader.getX(), areas.lanes.getY(),
                            areas.lanes.getRight() - areas.laneHeader.getX(), areas.lanes.getHeight());
        for (const auto& row : model.rows)
        {
            if (! model.rowBounds (row).intersects (areas.lanes))
                continue;
            if (row.automation)
                paintAutomationRow (g, row);
            else
                paintPartRow (g, row);
        }
    }

    const auto playing = controller != nullptr && controller->isProjectPlaying();
    // While playing, the line follows the playhead; when stopped it marks the cursor. It is drawn
    // after the rows so that clips do not cover it, and left out when it falls outside the lanes,
    // where it would cross the headers or the scroll bar.
    const auto x = model.xAtBeat (playing ? shownPlayheadBeat : cursorBeat);
    if (x >= (float) areas.lanes.getX() && x <= (float) areas.lanes.getRight())
    {
        g.setColour (accent());
        g.drawVerticalLine ((int) x, (float) areas.ruler.getY(), (float) areas.lanes.getBottom());
        juce::Path head;
        head.addTriangle (x - 4.0f, (float) areas.ruler.getY(), x + 4.0f, (float) areas.ruler.getY(), x,
                          (float) areas.ruler.getY() + 6.0f);
        g.fillPath (head);
    }

    if (drag.kind == SongDragKind::marquee)
    {
        g.setColour (accent().withAlpha (0.15f));
        g.fillRect (marquee);
        g.setColour (accent());
        g.drawRect (marquee, 1.0f);
    }

    if (dropHover && areas.lanes.contains (dropHoverPosition.toInt()))
    {
        // The preview starts at the snapped beat and not under the pointer. It fills the row being
        // hovered, or the full height of the lanes when there is no row there.
        const auto beat = SongTimelineModel::snapBeat (model.beatAtX (dropHoverPosition.x), snap, false);
        const auto bx = model.xAtBeat (beat);
        auto span = areas.lanes;
        if (const auto* row = model.rowAt ((int) dropHoverPosition.y))
            span = model.rowBounds (*row).getIntersection (areas.lanes);
        // Eight bars, with 32 beats standing in for eight bars of four when there is no
        // controller. At 10 px per beat that is 320 px, cut off at the right edge of the lanes.
        const auto bars = controller != nullptr ? beatsPerBar() * 8.0 : 32.0;
        const auto right = std::min (bx + (float) (bars * model.pixelsPerBeat), (float) areas.lanes.getRight());
        g.setColour (accent().withAlpha (0.14f));
        g.fillRect (
            juce::Rectangle<float> (bx, (float) span.getY(), std::max (right - bx, 0.0f), (float) span.getHeight()));
        g.setColour (accent());
        g.drawVerticalLine ((int) bx, (float) span.getY(), (float) span.getBottom());
    }

    // The same condition as in layout(), which places the buttons below this text; change both
    // together.
    if (const auto* doc = getDocument(); doc != nullptr && doc->sections.empty() && doc->clips.empty())
    {
        const auto c = areas.lanes.getCentre();
        g.setColour (textColour);
        g.setFont (uiFont (16.0f, 3));
        g.drawText ("Build your song", juce::Rectangle<int> (300, 34).withCentre ({ c.x, c.y - 42 }),
                    juce::Justification::centred, true);
        g.setColour (textColour.withAlpha (0.6f));
        g.setFont (uiFont (13.0f, 1));
        g.drawText ("Place a state, or create an eight-bar section.",
                    juce::Rectangle<int> (400, 24).withCentre ({ c.x, c.y - 12 }), juce::Justification::centred, true);
    }

    if (! areas.editorPane.isEmpty() && ! isEditorOpen())
    {
        g.setColour (textColour.withAlpha (0.55f));
        g.setFont (uiFont (13.0f, 1));
        // The layout makes a pane only when a clip is selected, so the first message can appear
        // only if the selection was emptied after the last layout.
        g.drawText (selectedClips.empty()
                        ? "Select a clip to open its instrument and composition editor."
                        : "This clip's captured recipe opens here when the Song workspace is visible.",
                    areas.editorPane.reduced (24), juce::Justification::centred, true);
    }
}

// The index is the entry's place in the full list of scenes or states, not its position on screen;
// visibleSourceRows maps one to the other. The project is needed for scenes and the controller for
// states, and neither is tested here: paintSourceList() does that before it calls.
void SongView::Impl::paintSourceRow (juce::Graphics& g, int index, juce::Rectangle<int> row) const
{
    const auto textColour = text();
    juce::String title, subtitle;
    auto entryColour = accent();

    if (listShowsScenes)
    {
        const auto& scene = project->getSceneManager().getScene (index);
        title = scene.name;
        subtitle = juce::String ((int) scene.nodeSnapshots.size()) + " parts captured";
    }
    else
    {
        const auto& choices = controller->getStateChoices();
        // An index that no longer fits the current choices draws nothing.
        if (index < 0 || index >= (int) choices.size())
            return;
        const auto& choice = choices[(size_t) index];
        title = choice.label;
        subtitle = choice.partName;
        entryColour = juce::Colour (choice.colour);
    }
    // Counted from one, so an untitled entry at index 2 reads "State 3".
    if (title.isEmpty())
        title = "State " + juce::String (index + 1);

    const auto x = row.getX(), top = row.getY(), width = row.getWidth();
    if (index == selectedSourceRow)
    {
        g.setColour (colour (KalvoLookAndFeel::raisedColourId, background().interpolatedWith (textColour, 0.1f)));
        g.fillRoundedRectangle (row.toFloat(), 3.0f);
        g.setColour (entryColour);
        // Leaves 5 px free above and below in a 57 px row (5 + 47 + 5).
        g.fillRect (x, top + 5, 3, 47);
    }
    else
    {
        g.setColour (colour (KalvoLookAndFeel::hairlineColourId, textColour.withAlpha (0.12f)));
        // Just below the 57 px row, in the gap before the next one, which starts 64 px after this
        // one.
        g.fillRect (x, top + 57, width, 1);
    }

    g.setColour (textColour);
    g.setFont (uiFont (13.0f, 3));
    g.drawText (title, x + 12, top + 7, width - 24, 20, juce::Justification::centredLeft, true);
    g.setColour (textColour.withAlpha (0.55f));
    g.setFont (uiFont (11.0f, 1));
    g.drawText (subtitle, x + 12, top + 27, width - 24, 23, juce::Justification::centredLeft, true);
    g.setColour (entryColour.withAlpha (0.65f));
    // Three 2 px dots at the right edge, 4 px apart.
    for (auto dy : { 23.5f, 27.5f, 31.5f })
        g.fillRect ((float) row.getRight() - 9.0f, (float) top + dy, 2.0f, 2.0f);
}

// Renders one library row as a half-transparent picture at the display's scale, so that it stays
// sharp on dense screens. A 200 px row at scale 2 becomes a 400 by 114 pixel image, and the
// returned ScaledImage carries the 2 so that it is shown at its normal size.
juce::ScaledImage SongView::Impl::sourceRowImage (int index) const
{
    const auto scale = juce::jmax (1.0f, juce::Component::getApproximateScaleFactorForComponent (&owner));
    const auto width = juce::jmax (areas.sourceList.getWidth(), 1);
    juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) width * scale), juce::roundToInt (57.0f * scale),
                       true);
    {
        juce::Graphics g (image);
        // With the scale in the transform, the row is painted with the same logical coordinates as
        // in the list.
        g.addTransform (juce::AffineTransform::scale (scale));
        // paintSourceRow() fills a background only for the selected row; without this fill the
        // image of any other row would be text on nothing.
        g.setColour (colour (KalvoLookAndFeel::raisedColourId, background().interpolatedWith (text(), 0.1f)));
        g.fillRoundedRectangle (0.0f, 0.0f, (float) width, 57.0f, 3.0f);
        paintSourceRow (g, index, { 0, 0, width, 57 });
    }
    // Done after the inner block has destroyed its Graphics, so that all drawing has reached the
    // image before its alpha is reduced.
    image.multiplyAllAlphas (0.85f);
    return { image, (double) scale };
}

void SongView::Impl::paintSourceList (juce::Graphics& g)
{
    const auto list = areas.sourceList;
    if (list.isEmpty() || controller == nullptr || project == nullptr)
        return;

    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (list);
    const auto textColour = text();

    for (int i = 0; i < (int) visibleSourceRows.size(); ++i)
    {
        // Rows are 57 px high and 64 px apart. With a scroll of 100, row 0 ends 43 px above the
        // list and is skipped, while row 1 starts 36 px above it and still shows its last 21 px.
        const auto top = list.getY() + 64 * i - sourceListScroll;
        if (top + 57 < list.getY() || top > list.getBottom())
            continue;
        paintSourceRow (g, visibleSourceRows[(size_t) i], { list.getX(), top, list.getWidth(), 57 });
    }

    if (visibleSourceRows.empty())
    {
        g.setColour (textColour.withAlpha (0.5f));
        g.setFont (uiFont (13.0f, 1));
        // A search text takes precedence: with one entered, an empty list means nothing matched,
        // whichever tab is shown.
        const auto message = searchBox.getText().trim().isNotEmpty() ? "No matching states"
                             : listShowsScenes
                                 ? "Captured scenes appear here."
                                 : "Add an instrument and composition node on the canvas to create a part.";
        g.drawFittedText (message, list.getX() + 6, list.getY() + 22, list.getWidth() - 12, list.getHeight() - 44,
                          juce::Justification::centredTop, 5);
    }
}

void SongView::Impl::paintOverview (juce::Graphics& g)
{
    auto inner = areas.overview.reduced (8, 5);
    if (inner.isEmpty())
        return;

    g.setColour (surface());
    g.fillRoundedRectangle (inner.toFloat(), 3.0f);
    const auto* doc = getDocument();
    if (doc == nullptr)
        return;

    // The scale of the whole overview: a beat lands at beat / span * w, so the span must be above
    // zero. With 200 beats over 800 px, a clip at beat 50 lasting 20 beats starts at 200 px and is
    // 80 px wide.
    const auto span = getSongSpan();
    const auto w = (double) inner.getWidth();
    const auto rowHeight = std::max ((float) inner.getHeight() / (float) std::max ((int) doc->parts.size(), 1), 1.0f);

    for (size_t i = 0; i < doc->parts.size(); ++i)
    {
        const auto& part = doc->parts[i];
        // The clips are gone through once for each part, so that the part's position in the list
        // gives the row. A clip whose part is not in the document is not drawn.
        for (const auto& clip : doc->clips)
        {
            if (clip.partId != part.id)
                continue;
            g.setColour (juce::Colour (part.colour).withAlpha (clip.muted ? 0.25f : 0.75f));
            // At least 1 px wide, so that a short clip in a long song does not vanish.
            g.fillRect (juce::Rectangle<float> (
                (float) (inner.getX() + clip.startBeat / span * w), (float) inner.getY() + (float) i * rowHeight,
                (float) std::max (clip.lengthBeats / span * w, 1.0), std::max (rowHeight - 1.0f, 1.0f)));
        }
    }

    const auto x = (float) (inner.getX() + model.viewStartBeat / span * w);
    // The lanes' width divided by pixels per beat is the number of beats in view: 1000 px at 10 px
    // per beat shows 100 beats, half of a 200-beat span. The frame is cut at the right edge when
    // the view reaches past the end of the span.
    const auto width =
        std::min ((float) ((areas.lanes.getWidth() / model.pixelsPerBeat) / span * w), (float) inner.getRight() - x);
    const juce::Rectangle<float> window (x, (float) inner.getY(), std::max (width, 0.0f), (float) inner.getHeight());
    g.setColour (text().withAlpha (0.11f));
    g.fillRect (window);
    g.setColour (text().withAlpha (0.6f));
    g.drawRect (window, 1.0f);
    g.setColour (accent());
    // This line shows the playhead even when stopped, unlike the one in the lanes, which then
    // moves to the cursor.
    g.drawVerticalLine ((int) (inner.getX() + shownPlayheadBeat / span * w), (float) inner.getY(),
                        (float) inner.getBottom());
}

// Fills the ruler and section band and draws the grid, loop range and song end. It has to run
// before the sections and rows: its fills would cover the sections, and the grid lines, which run
// down through the lanes, belong behind the clips.
void SongView::Impl::paintRuler (juce::Graphics& g)
{
    const auto textColour = text();
    g.setColour (surface());
    g.fillRect (areas.ruler.withLeft (areas.laneHeader.getX()));
    g.fillRect (areas.sectionBand.withLeft (areas.laneHeader.getX()));
    g.setColour (textColour.withAlpha (0.45f));
    g.setFont (uiFont (11.0f, 1));
    g.drawText ("PARTS", areas.laneHeader.getX() + 12, areas.ruler.getY(), areas.laneHeader.getWidth() - 24,
                areas.ruler.getHeight(), juce::Justification::centredLeft, true);

    const auto* doc = getDocument();
    if (doc == nullptr || areas.lanes.isEmpty())
        return;

    const auto bar = SongTimelineModel::safeBeatsPerBar (doc->beatsPerBar);
    const auto step = songGridStep (model.pixelsPerBeat, bar);

    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (areas.lanes.getX(), areas.ruler.getY(), areas.lanes.getWidth(),
                        areas.lanes.getBottom() - areas.ruler.getY());

    // One step beyond the right edge, so that rounding cannot drop the last line.
    const auto lastBeat = model.beatAtX ((float) areas.lanes.getRight()) + step;
    // Starts on the grid line at or before the view's left edge: with a step of 4 and the view at
    // beat 10, at beat 8. The label of a line just scrolled out can then still show its visible
    // part.
    for (auto v = std::floor (model.viewStartBeat / step) * step; v <= lastBeat; v += step)
    {
        const auto x = model.xAtBeat (v);
        // Lines on a bar are drawn stronger. With four beats to a bar, beat 8 leaves no remainder
        // and counts as a bar, while beat 6 leaves 2 and does not. The tolerance absorbs small
        // rounding errors from adding up the step.
        const auto onBar = std::abs (std::fmod (v, (double) bar)) < 0.001;
        g.setColour (textColour.withAlpha (onBar ? 0.11f : 0.04f));
        g.drawVerticalLine ((int) x, (float) areas.sectionBand.getBottom(), (float) areas.lanes.getBottom());
        g.setColour (textColour.withAlpha (onBar ? 0.6f : 0.32f));
        g.drawText (songGridLabel (v, bar), (int) x + 5, areas.ruler.getY(), 56, areas.ruler.getHeight(),
                    juce::Justification::centredLeft, true);
    }

    const auto x1 = model.xAtBeat (doc->loopStartBeat), x2 = model.xAtBeat (doc->loopEndBeat);
    const auto rulerBottom = (float) areas.ruler.getBottom();
    // A loop that is switched off is dimmed and not hidden, so its range can still be seen. The
    // flags point inwards from both ends.
    g.setColour (accent().withAlpha (doc->loopEnabled ? 0.3f : 0.08f));
    g.fillRect (juce::Rectangle<float> (x1, rulerBottom - 5.0f, std::max (x2 - x1, 0.0f), 5.0f));
    g.setColour (accent().withAlpha (doc->loopEnabled ? 1.0f : 0.4f));
    juce::Path flags;
    flags.addTriangle (x1, rulerBottom, x1, rulerBottom - 11.0f, x1 + 8.0f, rulerBottom - 5.0f);
    flags.addTriangle (x2, rulerBottom, x2, rulerBottom - 11.0f, x2 - 8.0f, rulerBottom - 5.0f);
    g.fillPath (flags);

    const auto end = model.xAtBeat (SongTimelineModel::songEndBeat (*doc));
    // The dashed line through the lanes, the flag in the ruler and the label at the bottom are
    // drawn together, and only if the song's end is in view.
    if (end >= (float) areas.lanes.getX() && end <= (float) areas.lanes.getRight())
    {
        const auto top = (float) areas.ruler.getY();
        g.setColour (textColour.withAlpha (0.27f));
        const float dashes[] = { 3.0f, 4.0f };
        g.drawDashedLine ({ end, (float) areas.sectionBand.getBottom(), end, (float) areas.lanes.getBottom() }, dashes,
                          2, 1.0f);
        g.setColour (textColour.withAlpha (0.75f));
        juce::Path flag;
        flag.startNewSubPath (end, top);
        flag.lineTo (end - 9.0f, top);
        flag.lineTo (end - 9.0f, top + 10.0f);
        flag.lineTo (end, top + 6.0f);
        flag.closeSubPath();
        g.fillPath (flag);
        g.drawText ("END", (int) end + 4, areas.lanes.getBottom() - 20, 34, 18, juce::Justification::centredLeft, true);
    }
}

void SongView::Impl::paintSections (juce::Graphics& g)
{
    const auto* doc = getDocument();
    if (doc == nullptr || areas.sectionBand.isEmpty())
        return;

    juce::Graphics::ScopedSaveState state (g);
    // The band also runs above the scroll bar column, so the clip is narrowed to the width of the
    // lanes.
    g.reduceClipRegion (areas.sectionBand.withLeft (areas.lanes.getX()).withRight (areas.lanes.getRight()));

    for (const auto& section : doc->sections)
    {
        const auto r = model.sectionBounds (section, &drag);
        if (! r.intersects (areas.sectionBand.toFloat()) || r.isEmpty())
            continue;

        const juce::Colour c (section.colour);
        const auto selected = section.id == selectedSection;
        g.setColour (c.withAlpha (selected ? 0.42f : 0.18f));
        g.fillRoundedRectangle (r, 3.0f);
        g.setColour (c.withAlpha (0.8f));
        g.fillRect (r.withHeight (2.0f));
        g.setColour (text());
        g.setFont (uiFont (12.0f, 3));
        g.drawText (section.name, r.reduced (10.0f, 0.0f), juce::Justification::centredLeft, true);

        // Besides its outline, the selected section gets a 3 px bar at its right edge only, 5 px
        // short at top and bottom.
        if (selected)
        {
            g.setColour (c);
            g.drawRoundedRectangle (r, 3.0f, 1.0f);
            g.fillRect (juce::Rectangle<float> (r.getRight() - 3.0f, r.getY() + 5.0f, 3.0f, r.getHeight() - 10.0f));
        }
    }
}

// Paints one part's header and then the clips shown in its row. Every row goes through all clips
// of the document, since these are not grouped by part. A row whose part has gone is left blank.
void SongView::Impl::paintPartRow (juce::Graphics& g, const SongTimelineRow& row)
{
    auto* doc = getDocument();
    const auto* part = doc != nullptr ? doc->findPart (row.partId) : nullptr;
    if (part == nullptr)
        return;

    const auto textColour = text();
    const auto pc = juce::Colour (part->colour);
    const auto b = model.rowBounds (row);
    const juce::Rectangle<int> header (areas.laneHeader.getX(), b.getY(), std::max (areas.laneHeader.getWidth(), 0),
                                       b.getHeight());
    g.setColour (surface());
    g.fillRect (header);

    if (part->id == selectedPart)
    {
        // These tints are translucent, so they must follow the opaque header fill above.
        g.setColour (pc.withAlpha (0.08f));
        g.fillRect (b);
        g.fillRect (header);
    }

    g.setColour (textColour.withAlpha (0.09f));
    g.fillRect (header.getX(), b.getBottom() - 1, b.getRight() - header.getX(), 1);
    g.setColour (pc);
    g.fillRect (header.getX(), b.getY() + 9, 3, std::max (b.getHeight() - 18, 0));

    g.setColour (textColour);
    g.setFont (uiFont (13.0f, 3));
    g.drawText (part->name, header.getX() + 13, b.getY() + 10, std::max (header.getWidth() - 26, 0), 22,
                juce::Justification::centredLeft, true);
    g.setColour (textColour.withAlpha (0.5f));
    g.setFont (uiFont (11.0f, 1));
    // The sign tells what is there to be done: a plus for a part in the collapsed set, a minus
    // when its automation rows are showing.
    g.drawText (model.collapsedParts.count (part->id.toString()) > 0 ? "+ Automation" : "- Automation",
                header.getX() + 13, b.getBottom() - 26, header.getWidth() - 26, 19, juce::Justification::centredLeft,
                true);

    auto toggle = [&] (const char* letter, int dx, bool on)
    {
        const juce::Rectangle<float> r ((float) (header.getX() + dx), (float) (b.getY() + 36), 24.0f, 19.0f);
        g.setColour (on ? pc.withAlpha (0.75f) : textColour.withAlpha (0.08f));
        g.fillRoundedRectangle (r, 3.0f);
        // On a lit toggle the letter takes the background colour, to stand out from the fill in
        // the part's colour.
        g.setColour (on ? background() : textColour.withAlpha (0.6f));
        g.drawText (letter, r, juce::Justification::centred, false);
    };
    toggle ("M", 13, part->muted);
    toggle ("S", 44, part->solo);

    juce::Graphics::ScopedSaveState state (g);
    // From here on only the lanes may be painted, so that a clip scrolled to the left cannot cover
    // the header drawn above.
    g.reduceClipRegion (areas.lanes);
    for (const auto& clip : doc->clips)
    {
        const auto r = model.clipBounds (clip, *doc, &drag, selectedClips);
        auto shownPart = clip.partId;
        // A single clip dragged to another part is drawn in the target's row and left out of its
        // own, though its partId is unchanged. With two or more clips selected, each stays in its
        // own row. paintClip() still colours it by partId, so the dragged clip keeps its old
        // colour.
        if (selectedClips.size() == 1 && isClipSelected (clip.id) && drag.kind == SongDragKind::moveClips
            && ! drag.targetPart.isNull())
            shownPart = drag.targetPart;
        if (shownPart == part->id && r.intersects (areas.lanes.toFloat()))
            paintClip (g, clip, r);
    }
}

// Returns the x positions at which the curve is evaluated, ascending and without duplicates, from
// x1 to x2 inclusive. The caller must pass x1 < x2. A linear envelope from 0 to 100 px with one
// inner point at 40 px needs just 0, 40 and 100.
std::vector<float> SongView::Impl::envelopeSamples (const song::AutomationEnvelope& envelope, double offset, float x1,
                                                    float x2) const
{
    // Every 2 px where the curve bends; straight (linear or flat) stretches need only their ends,
    // which are the points themselves.
    const auto& points = envelope.points;
    const auto straightAt = [&] (float x)
    {
        const auto beat = model.beatAtX (x) - envelope.startBeat - offset;
        // Outside its points the envelope counts as flat. This return also guards the search
        // below: past it, there is a point on either side of the beat, so next is neither the
        // first point nor the end.
        if (points.empty() || beat <= points.front().beat || beat >= points.back().beat)
            return true;
        // Finds the first point after the beat; the one before it decides how the segment is
        // interpolated. With points at beats 0, 4 and 8, beat 5 finds 8, and the point at 4 is
        // asked.
        const auto next = std::upper_bound (points.begin(), points.end(), beat,
                                            [] (double b, const song::AutomationPoint& p) { return b < p.beat; });
        return (next - 1)->interpolation == song::AutomationInterpolation::linear;
    };

    std::vector<float> xs;
    for (auto px = x1; px < x2 + 1.0f; px += 2.0f)
    {
        // The last step is clamped to x2, which makes the exact comparisons below reliable for
        // both ends.
        const auto sx = std::min (px, x2);
        if (sx == x1 || sx == x2 || ! straightAt (sx))
            xs.push_back (sx);
    }
    xs.push_back (x2);
    // The points themselves are added because the 2 px steps would mostly miss them and cut off
    // corners and peaks.
    for (const auto& point : points)
        if (const auto x = model.xAtBeat (envelope.startBeat + point.beat + offset); x > x1 && x < x2)
            xs.push_back (x);
    // The points were appended after the steps, so the list is out of order, and unique() removes
    // only neighbouring duplicates. Sorting must come first.
    std::sort (xs.begin(), xs.end());
    xs.erase (std::unique (xs.begin(), xs.end()), xs.end());
    return xs;
}

// Paints an automation lane's header with its current value, then its envelopes. Shapes are
// collected over all envelopes first and drawn afterwards in a fixed order. A lane that cannot be
// found leaves the row blank.
void SongView::Impl::paintAutomationRow (juce::Graphics& g, const SongTimelineRow& row)
{
    const auto* lane = findLane (row.laneId);
    if (lane == nullptr)
        return;

    const auto textColour = text();
    const auto ac = accent();
    const auto b = model.rowBounds (row);
    const juce::Rectangle<int> header (areas.laneHeader.getX(), b.getY(), std::max (areas.laneHeader.getWidth(), 0),
                                       b.getHeight());
    g.setColour (surface().interpolatedWith (ac, 0.035f));
    g.fillRect (header);
    g.setColour (ac.withAlpha (lane->id == selectedLane ? 0.085f : 0.025f));
    g.fillRect (b);
    g.setColour (textColour.withAlpha (0.09f));
    g.fillRect (header.getX(), b.getBottom() - 1, b.getRight() - header.getX(), 1);

    g.setColour (lane->enabled ? textColour : textColour.withAlpha (0.35f));
    g.setFont (uiFont (11.0f, 1));
    g.drawFittedText (lane->name, header.getX() + 12, b.getY() + 9, header.getWidth() - 24, 32,
                      juce::Justification::topLeft, 2);

    const auto playing = controller != nullptr && controller->isProjectPlaying();
    // Read at the same beat as the line drawn in the lanes. With no value there, the header says
    // "Base value".
    const auto value = lane->valueAt (playing ? shownPlayheadBeat : cursorBeat);
    juce::String valueText = "Base value";
    if (value.has_value())
    {
        // Used as it is when the parameter has no spec: 0.5 reads "0.50". With a spec, the 0 to 1
        // value is converted to the parameter's own range and worded by its binding.
        valueText = juce::String (*value, 2);
        if (controller != nullptr)
            if (const auto* spec = controller->getParameterRegistry().findSpec (lane->address))
            {
                const song::ParameterBinding binding (*spec);
                valueText = binding.getText (binding.convertFrom0to1 (*value));
            }
    }
    g.setColour (ac);
    g.setFont (uiFont (12.0f, 2));
    g.drawText (valueText, header.getX() + 12, b.getY() + 46, header.getWidth() - 24, 20,
                juce::Justification::centredLeft, true);
    if (lane->id == selectedLane)
    {
        g.setColour (textColour.withAlpha (0.4f));
        g.setFont (uiFont (11.0f, 1));
        g.drawText ("Writing target", header.getX() + 12, b.getBottom() - 22, header.getWidth() - 24, 18,
                    juce::Justification::centredLeft, true);
    }

    const auto top = (float) b.getY() + 18.0f;
    // The graph leaves 18 px above for the envelope bars and 14 px below, so a 92 px row has 60 px
    // for the curve. Value 1 lies at the top, 0 at the bottom, and the line drawn next marks 0.5.
    const auto h = (float) std::max (b.getHeight() - 18 - 14, 0);
    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (areas.lanes);
    g.setColour (textColour.withAlpha (0.07f));
    g.drawHorizontalLine ((int) (top + h / 2.0f), (float) b.getX(), (float) b.getRight());

    // One path per fill, line and point style for the whole lane: a path each per envelope
    // and point costs a playing frame its budget on a long song.
    juce::Path fills[2], lines[2], pointBacks, pointRings;
    juce::RectangleList<float> bars;
    juce::Point<float> selectedDot;
    bool hasSelectedDot = false;

    for (const auto& envelope : lane->envelopes)
    {
        // Only the envelope being dragged is shifted, and only on screen. The offset is added
        // wherever a beat becomes an x and subtracted wherever an x becomes a beat; the two must
        // stay matched or the curve slides against its points.
        const auto offset = drag.kind == SongDragKind::moveEnvelope && drag.item == envelope.id ? drag.beatDelta : 0.0;
        const auto x1 = std::max (model.xAtBeat (envelope.startBeat + offset), (float) b.getX());
        const auto x2 =
            std::min (model.xAtBeat (envelope.startBeat + envelope.lengthBeats + offset), (float) b.getRight());
        // Skips envelopes that are out of view or have no length, which also gives
        // envelopeSamples() the ascending range it needs.
        if (x1 >= x2)
            continue;

        const auto selected = envelope.id == selectedEnvelope;
        // Drawn at full strength only if both the lane and the envelope are enabled.
        auto& line = lines[lane->enabled && envelope.enabled ? 1 : 0];
        auto& fill = fills[selected ? 1 : 0];
        // The fill starts on the base line, follows the curve and drops back to the base line at
        // x2 before closing.
        fill.startNewSubPath (x1, top + h);
        bool first = true;
        for (const auto sx : envelopeSamples (envelope, offset, x1, x2))
        {
            const auto v = envelope.valueAt (model.beatAtX (sx) - envelope.startBeat - offset);
            const auto y = top + h - h * v;
            if (first)
                line.startNewSubPath (sx, y);
            else
                line.lineTo (sx, y);
            first = false;
            fill.lineTo (sx, y);
        }
        fill.lineTo (x2, top + h);
        fill.closeSubPath();
        bars.addWithoutMerging ({ x1, (float) b.getY() + 4.0f, x2 - x1, 8.0f });

        for (size_t i = 0; i < envelope.points.size(); ++i)
        {
            const auto& point = envelope.points[i];
            const auto px = model.xAtBeat (envelope.startBeat + point.beat + offset);
            // Points up to 5 px outside are kept, so that a dot on the edge is cut by the clip
            // region and does not pop in and out whole.
            if (px < (float) b.getX() - 5.0f || px > (float) b.getRight() + 5.0f)
                continue;
            const juce::Point<float> at (px, top + h - h * point.value);
            // A disc slightly larger than the ring, filled with the background colour later, hides
            // the curve inside the hollow dot.
            pointBacks.addEllipse (juce::Rectangle<float> (7.0f, 7.0f).withCentre (at));
            if (selected && (int) i == selectedPoint)
            {
                selectedDot = at;
                hasSelectedDot = true;
            }
            else
            {
                pointRings.addEllipse (juce::Rectangle<float> (6.0f, 6.0f).withCentre (at));
            }
        }
    }

    // The order matters from here: fills lie under lines, and the background discs must cover the
    // lines before the rings go on top. The selected dot comes last, so that no other point hides
    // it.
    for (int selected = 0; selected < 2; ++selected)
    {
        g.setColour (ac.withAlpha (selected != 0 ? 0.15f : 0.075f));
        g.fillPath (fills[selected]);
    }
    for (int enabled = 0; enabled < 2; ++enabled)
    {
        g.setColour (ac.withAlpha (enabled != 0 ? 0.8f : 0.25f));
        g.strokePath (lines[enabled], juce::PathStrokeType (1.7f));
    }
    g.setColour (ac.withAlpha (0.15f));
    g.fillRectList (bars);
    g.setColour (background());
    g.fillPath (pointBacks);
    g.setColour (ac.withAlpha (0.8f));
    g.strokePath (pointRings, juce::PathStrokeType (1.4f));
    if (hasSelectedDot)
    {
        g.setColour (ac);
        g.fillEllipse (juce::Rectangle<float> (8.0f, 8.0f).withCentre (selectedDot));
    }
}

// Paints one clip into the rectangle it is given, which may differ from the clip's stored place
// during a drag. A document must be present, which paintPartRow() has checked. If the part is
// missing, the accent colour is used.
void SongView::Impl::paintClip (juce::Graphics& g, const song::SongClip& clip, juce::Rectangle<float> r)
{
    auto* doc = getDocument();
    const auto* part = doc->findPart (clip.partId);
    const auto c = part != nullptr ? juce::Colour (part->colour) : accent();
    const auto selected = isClipSelected (clip.id);
    const auto a = clip.muted || (part != nullptr && part->muted) ? 0.32f : 1.0f;
    const auto ppb = model.pixelsPerBeat;
    // Start and length are worked out from the drawn rectangle, so the contents follow a drag.
    // Adding 1 px on each side gives the full extent: 398 px at 10 px per beat counts as 40 beats.
    const auto shownStart = model.beatAtX (r.getX() - 1.0f);
    const auto shownLength = (r.getWidth() + 2.0f) / ppb;
    auto sourceOffset = clip.sourceOffsetBeats;
    // While the start is trimmed, the source offset moves along with the left edge, so notes and
    // audio keep their place on the timeline and are only uncovered or hidden.
    if (drag.kind == SongDragKind::trimClipStart && drag.item == clip.id)
        sourceOffset += drag.beatDelta;

    // The window background with the part colour over it, in one fill.
    g.setColour (background().overlaidWith (c.withAlpha ((selected ? 0.32f : 0.17f) * a)));
    g.fillRoundedRectangle (r, 4.0f);
    g.setColour (c.withAlpha ((selected ? 1.0f : 0.55f) * a));
    g.drawRoundedRectangle (r, 4.0f, selected ? 1.6f : 1.0f);
    g.setColour (c.withAlpha (0.3f * a));
    g.fillRoundedRectangle (r.withHeight (23.0f), 4.0f);

    const auto lanesLeft = (float) areas.lanes.getX();
    // Measured from the left edge of the lanes when the clip starts before it, so the name stays
    // readable while a long clip is scrolled. With 200 px visible and a badge, the name gets 200 -
    // 18 - 44 = 138 px.
    const auto visibleWidth = r.getRight() - std::max (lanesLeft, r.getX());
    const auto badged = clip.live || clip.lockedNotes;
    g.setColour (text().withAlpha (a));
    g.setFont (uiFont (13.0f, 3));
    g.drawText (clip.name,
                juce::Rectangle<float> (std::max (lanesLeft, r.getX()) + 9.0f, r.getY(),
                                        std::max (visibleWidth - 18.0f - (badged ? 44.0f : 4.0f), 0.0f), 22.0f),
                juce::Justification::centredLeft, true);
    if (badged)
    {
        g.setColour (c.withAlpha (a));
        g.setFont (uiFont (11.0f, 1));
        // A clip that is both live and locked shows "LIVE".
        g.drawText (clip.live ? "LIVE" : "LOCK", juce::Rectangle<float> (r.getRight() - 43.0f, r.getY(), 43.0f, 22.0f),
                    juce::Justification::centred, false);
    }

    const juce::Rectangle<float> body (r.getX() + 6.0f, r.getY() + 30.0f, std::max (r.getWidth() - 12.0f, 0.0f),
                                       std::max (r.getHeight() - 26.0f - 8.0f, 0.0f));
    // The visible stretch of the clip, in beats from its shown start. Content outside vs to ve is
    // skipped, which keeps a long clip cheap when zoomed in.
    const auto vs = std::max (model.beatAtX (lanesLeft) - shownStart, 0.0);
    const auto ve = std::min (model.beatAtX ((float) areas.lanes.getRight()) - shownStart, shownLength);
    const auto* preview = previewFor (clip);

    if (preview == nullptr)
    {
        g.setColour (text().withAlpha (0.5f));
        g.setFont (uiFont (11.0f, 1));
        g.drawText (controller != nullptr ? controller->getClipStatusText (clip.id) : juce::String(), body,
                    juce::Justification::centredLeft, true);
    }
    else if (preview->thumbnail != nullptr && preview->thumbnail->getTotalLength() > 0.0
             && clip.performance->lengthBeats > 0.0)
    {
        paintWaveform (g, clip, *preview->thumbnail, body, shownStart, sourceOffset, vs, ve, c.withAlpha (0.83f * a));
    }
    else if (! preview->notes.bars.empty() && ! body.isEmpty())
    {
        const auto len = std::max (clip.performance->lengthBeats, 0.001);
        const auto& notes = preview->notes;
        // At least eight rows, so that a clip with few pitches is not stretched over the full
        // height. Pitches 60 to 71 give twelve.
        const auto rows = std::max (notes.highestPitch - notes.lowestPitch + 1, 8);
        const auto rowHeight = body.getHeight() / (float) rows;
        const auto barHeight = juce::jlimit (1.5f, 5.0f, rowHeight - 0.5f);
        // Limits the bars drawn per clip to four per pixel of lane width, and at least 256. For
        // 1000 px that is 4000, so 10000 notes are thinned to every second one. That still leaves
        // 5000, which is why the loops below also stop at the limit.
        const auto limit = std::max (256, 4 * areas.lanes.getWidth());
        const auto stride = std::max ((int) notes.bars.size() / limit, 1);

        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (body.getSmallestIntegerContainer());
        // The repeats of the source that touch the visible stretch. With a length of 8, an offset
        // of 2 and beats 20 to 30 in view, these are floor (22 / 8) = 2 to ceil (32 / 8) = 4. A
        // clip that does not loop has only repeat 0.
        const auto first = clip.loop ? (juce::int64) std::floor ((vs + sourceOffset) / len) : 0;
        const auto last = clip.loop ? std::min ((juce::int64) std::ceil ((ve + sourceOffset) / len), first + 2048) : 0;
        int drawn = 0;

        for (auto k = first; k <= last && drawn < limit; ++k)
        {
            for (size_t i = 0; i < notes.bars.size() && drawn < limit; i += (size_t) stride)
            {
                const auto& note = notes.bars[i];
                // Where the note falls in this repeat, counted from the clip's shown start: with
                // length 8 and offset 2, a note at beat 1 of repeat 2 begins at 16 + 1 - 2 = 15.
                const auto rs = (double) k * len + note.startBeat - sourceOffset;
                const auto re = (double) k * len + note.endBeat - sourceOffset;
                if (! (re > vs && rs < ve))
                    continue;
                const auto x = model.xAtBeat (shownStart + std::max (rs, 0.0));
                // A note is cut off where the clip starts and ends, but never drawn narrower than
                // 1.5 px.
                const auto w = std::max ((float) ((std::min (re, shownLength) - std::max (rs, 0.0)) * ppb), 1.5f);
                // The lowest pitch sits in the bottom row.
                const auto y = body.getBottom() - (float) (note.pitch - notes.lowestPitch + 1) * rowHeight;
                // Louder notes are more opaque: velocity 0 gives 0.32 and velocity 1 gives 0.92,
                // before a muted clip is dimmed further.
                g.setColour (c.withAlpha ((note.velocity * 0.6f + 0.32f) * (clip.muted ? 0.35f : 1.0f)));
                // Plain rectangles: a 1 px corner does not show on bars this thin, and thousands
                // of rounded ones cost a frame its budget.
                g.fillRect (juce::Rectangle<float> { x, y, w, barHeight });
                ++drawn;
            }
        }
    }

    if (selected)
    {
        g.setColour (c.withAlpha (0.9f));
        const auto h = std::max (r.getHeight() - 48.0f, 0.0f);
        g.fillRoundedRectangle ({ r.getX(), r.getY() + 24.0f, 3.0f, h }, 1.0f);
        g.fillRoundedRectangle ({ r.getRight() - 3.0f, r.getY() + 24.0f, 3.0f, h }, 1.0f);
    }

    if (clip.loop && clip.performance != nullptr && clip.performance->lengthBeats > 0.001)
    {
        const auto len = clip.performance->lengthBeats;
        // The beat at which the repeat running at the clip's start began. A clip shown at beat 16
        // with offset 10 and length 8 has its origin at 14, so its seams fall at 22, 30 and so on.
        const auto origin = shownStart - std::fmod (sourceOffset, len);
        g.setColour (c.withAlpha (0.28f));
        // Jumps straight to the first seam at or after the left edge of the lanes. It is never
        // below 1, since seam 0 lies at the origin and not inside the clip.
        auto k = std::max ((juce::int64) std::ceil ((model.beatAtX (lanesLeft) - origin) / len), (juce::int64) 1);
        for (int n = 0; n < 2048; ++n, ++k)
        {
            const auto beat = origin + (double) k * len;
            if (beat >= shownStart + shownLength)
                break;
            const auto x = model.xAtBeat (beat);
            if (x > (float) areas.lanes.getRight())
                break;
            if (beat > shownStart)
                g.drawVerticalLine ((int) x, r.getY() + 24.0f, r.getBottom() - 3.0f);
        }
    }
}

// Draws the visible stretch, vs to ve, piece by piece, each piece running to the end of the source
// or of the stretch, whichever is nearer. A looped clip with length 8 and offset 2, seen from 0 to
// 20, is drawn as source beats 2 to 8, 0 to 8 and 0 to 6. The caller must have made sure that the
// performance's length is above zero.
void SongView::Impl::paintWaveform (juce::Graphics& g, const song::SongClip& clip, juce::AudioThumbnail& thumbnail,
                                    juce::Rectangle<float> body, double shownStart, double sourceOffset, double vs,
                                    double ve, juce::Colour colour)
{
    const auto length = clip.performance->lengthBeats;
    // The whole recording is spread over the performance's length: 4 seconds over 8 beats gives
    // 0.5 seconds per beat.
    const auto secondsPerBeat = thumbnail.getTotalLength() / length;
    const auto ppb = model.pixelsPerBeat;
    g.setColour (colour);

    auto d = vs;
    for (int n = 0; n < 2048 && d < ve; ++n)
    {
        auto sourceBeat = d + sourceOffset;
        if (clip.loop)
            sourceBeat = std::fmod (sourceBeat, length);
        // Reached only without looping: past the end of the source there is nothing more to draw.
        if (sourceBeat >= length)
            break;
        const auto segment = std::min (length - sourceBeat, ve - d);
        // Rounding can leave a sliver just before the loop end; stopping here avoids stepping on
        // by next to nothing.
        if (segment < 1.0e-5)
            break;
        const juce::Rectangle<float> area (model.xAtBeat (shownStart + d), body.getY(), (float) (segment * ppb),
                                           body.getHeight());
        // The piece may reach into the margins around the body. Only the clip region is narrowed;
        // the full area still goes to the thumbnail, so that time and pixels keep their ratio.
        const auto shown = area.getIntersection (body).getSmallestIntegerContainer();
        if (! shown.isEmpty())
        {
            juce::Graphics::ScopedSaveState state (g);
            g.reduceClipRegion (shown);
            thumbnail.drawChannels (g, area.toNearestInt(), sourceBeat * secondsPerBeat,
                                    (sourceBeat + segment) * secondsPerBeat, 0.8f);
        }
        d += segment;
    }
}

} // namespace kalvo
