/*
 * Checks the rules by which the song timeline turns a document into rows, note bars, clip
 * rectangles and labels, using plain values and no window. Most tests fill a small song document
 * with parts, clips and lanes that refer to each other by id, let the model lay out its rows, and
 * then compare positions in pixels or beats. The rows have to be rebuilt before clips are placed
 * or hit, because a clip takes its vertical position from its part's row. The remaining tests call
 * functions that need no document, such as snapping, width breakpoints and position texts.
 */
#include "core/song/SongController.h"
#include "ui/song/SongTimelineModel.h"

#include <gtest/gtest.h>

#include <functional>

using namespace kalvo;
using song::SongDocument;

namespace
{

// Fixed ids stand in for the nodes of a project: a part and a lane belong together when they carry
// the same one.
const juce::Uuid endpointA ("00000000000000000000000000000a01"), endpointB ("00000000000000000000000000000b01"),
    otherNode ("00000000000000000000000000000c01");

song::SongPart makePart (const char* name, const juce::Uuid& endpoint)
{
    song::SongPart part;
    part.id = juce::Uuid();
    part.name = name;
    part.endpointNodeId = endpoint;
    return part;
}

// The address names a node, a parameter and, as its third value, a clip; a null id there means
// that the lane is not tied to one clip.
song::SongAutomationLane makeLane (const char* name, song::ParameterAddress address)
{
    song::SongAutomationLane lane;
    lane.id = juce::Uuid();
    lane.name = name;
    lane.address = address;
    return lane;
}

// The clip refers to its part by id, so the part must already have its own; the section stays
// unset.
song::SongClip makeClip (const song::SongPart& part, double start, double length)
{
    song::SongClip clip;
    clip.id = juce::Uuid();
    clip.partId = part.id;
    clip.startBeat = start;
    clip.lengthBeats = length;
    return clip;
}

/** The rows as "name@top" with the row's height class: "P" part, "A" automation. */
std::vector<juce::String> describe (const SongTimelineModel& model, const SongDocument& doc)
{
    std::vector<juce::String> out;
    for (const auto& row : model.rows)
    {
        // Stays empty when the id is not in the document, so a stray row shows up as "A:@..." in
        // the comparison.
        juce::String name;
        if (row.automation)
        {
            for (const auto& lane : doc.automation)
                if (lane.id == row.laneId)
                    name = lane.name;
        }
        else if (const auto* part = doc.findPart (row.partId))
        {
            name = part->name;
        }
        // "P:Bass@94+90" is a part row from 94 to 184, where the next row has to begin.
        out.push_back ((row.automation ? "A:" : "P:") + name + "@" + juce::String (row.top) + "+"
                       + juce::String (row.height));
    }
    return out;
}

TEST (SongTimelineModel, RowsFollowTheTempoLaneThePartsWithTheirLanesAndThenTheRest)
{
    struct Case
    {
        const char* what;
        bool collapseFirst;
        bool shareEndpoint;
        std::vector<juce::String> expected;
    };

    // Automation rows are 94 high and part rows 90, and each top is the sum of the heights above
    // it: 0, 94, 184, 278, 368, 462 when expanded. Collapsing the first part takes out its 94 high
    // lane, so Lead moves up from 278 to 184.
    const Case cases[] = {
        { "expanded",
          false,
          false,
          { "A:Tempo@0+94", "P:Bass@94+90", "A:Cutoff@184+94", "P:Lead@278+90", "A:ClipGain@368+94",
            "A:Elsewhere@462+94" } },
        { "first part collapsed: its lane is hidden, not moved to the end",
          true,
          false,
          { "A:Tempo@0+94", "P:Bass@94+90", "P:Lead@184+90", "A:ClipGain@274+94", "A:Elsewhere@368+94" } },
        { "a lane of a shared endpoint shows under both parts",
          false,
          true,
          { "A:Tempo@0+94", "P:Bass@94+90", "A:Cutoff@184+94", "P:Lead@278+90", "A:Cutoff@368+94", "A:ClipGain@462+94",
            "A:Elsewhere@556+94" } },
    };

    for (const auto& c : cases)
    {
        SongDocument doc;
        doc.parts = { makePart ("Bass", endpointA), makePart ("Lead", c.shareEndpoint ? endpointA : endpointB) };
        // The clip lies on the second part. ClipGain's node belongs to neither part, so only this
        // clip can bring its lane under Lead.
        doc.clips = { makeClip (doc.parts[1], 0.0, 4.0) };
        // Listed in another order than the rows are expected in: Tempo is last here but must come
        // first, and Elsewhere is first here but, belonging to no part, must come last.
        doc.automation = { makeLane ("Elsewhere", { otherNode, "gain", juce::Uuid::null() }),
                           makeLane ("Cutoff", { endpointA, "cutoff", juce::Uuid::null() }),
                           makeLane ("ClipGain", { otherNode, "gain", doc.clips[0].id }),
                           makeLane ("Tempo", song::SongController::tempoParameterAddress()) };

        SongTimelineModel model;
        // Collapsed parts are kept by their id as text, and are set before the rebuild that lays
        // out the rows.
        if (c.collapseFirst)
            model.collapsedParts.insert (doc.parts[0].id.toString());
        model.rebuildRows (&doc);
        EXPECT_EQ (describe (model, doc), c.expected) << c.what;
    }
}

TEST (SongTimelineModel, ADocumentWithOnlyTheTempoLaneHasOneRowAndNoDocumentNone)
{
    SongDocument doc;
    doc.automation = { makeLane ("Tempo", song::SongController::tempoParameterAddress()) };
    SongTimelineModel model;
    model.rebuildRows (&doc);
    EXPECT_EQ (describe (model, doc), std::vector<juce::String> { "A:Tempo@0+94" });
    // Called on a model that already has a row, to show that a missing document clears the old
    // rows.
    model.rebuildRows (nullptr);
    EXPECT_TRUE (model.rows.empty());
}

TEST (SongTimelineModel, NotesArePairedOldestFirstPerChannelAndPitch)
{
    using E = song::SongMidiEvent;
    // A velocity of 0 is passed on as it is: in MIDI such a note-on ends a note, which one of the
    // cases relies on.
    auto on = [] (double beat, int note, int velocity, int channel = 1) {
        return E { beat, juce::MidiMessage::noteOn (channel, note, (juce::uint8) velocity) };
    };
    auto off = [] (double beat, int note, int channel = 1) {
        return E { beat, juce::MidiMessage::noteOff (channel, note) };
    };

    struct Bar
    {
        double start, end;
        int pitch;
    };
    struct Case
    {
        const char* what;
        std::vector<E> events;
        std::vector<Bar> bars;
        // The shown range reaches two semitones beyond the lowest and highest note, but not below
        // 0: a single 60 gives 58 to 62, and a single 1 gives 0 to 3.
        int low, high;
    };

    // Bars are compared by position, ordered by their start. Where two start together at 0, pitch
    // 60 is expected before 64 although its note-on comes second. In the channel case the bar from
    // 0 to 3 comes first although the other one ends earlier.
    const std::vector<Case> cases = {
        { "two ons then two offs: the first off ends the first on",
          { on (0.0, 60, 100), on (0.5, 60, 100), off (1.0, 60), off (2.0, 60) },
          { { 0.0, 1.0, 60 }, { 0.5, 2.0, 60 } },
          58,
          62 },
        { "an off 0.001 after its on gives 0.01 beats",
          { on (1.0, 62, 90), off (1.001, 62) },
          { { 1.0, 1.01, 62 } },
          60,
          64 },
        { "a note that never ends reaches the length", { on (3.0, 64, 90) }, { { 3.0, 8.0, 64 } }, 62, 66 },
        { "velocity 0 ends a note; an off without an on is ignored",
          { off (0.0, 61), on (0.0, 61, 80), on (2.0, 61, 0) },
          { { 0.0, 2.0, 61 } },
          59,
          63 },
        { "pitches 60 to 64 show 58 to 66",
          { on (0.0, 64, 80), on (0.0, 60, 80), off (1.0, 60), off (1.0, 64) },
          { { 0.0, 1.0, 60 }, { 0.0, 1.0, 64 } },
          58,
          66 },
        { "lowest note 1 shows from 0", { on (0.0, 1, 80), off (1.0, 1) }, { { 0.0, 1.0, 1 } }, 0, 3 },
        { "channels keep their own queues",
          { on (0.0, 60, 80, 1), on (1.0, 60, 80, 2), off (1.5, 60, 2), off (3.0, 60, 1) },
          { { 0.0, 3.0, 60 }, { 1.0, 1.5, 60 } },
          58,
          62 },
        { "no notes: 48 to 72", { E { 0.0, juce::MidiMessage::controllerEvent (1, 7, 100) } }, {}, 48, 72 },
    };

    for (const auto& c : cases)
    {
        song::PerformanceRevision performance;
        // A note without an end is drawn up to this length, as in the case with the bar from 3 to
        // 8.
        performance.lengthBeats = 8.0;
        performance.events = c.events;
        const auto preview = SongNotePreview::fromPerformance (performance);

        // Stops the test on a mismatch, since the loop below indexes both lists.
        ASSERT_EQ (preview.bars.size(), c.bars.size()) << c.what;
        for (size_t i = 0; i < c.bars.size(); ++i)
        {
            EXPECT_DOUBLE_EQ (preview.bars[i].startBeat, c.bars[i].start) << c.what << " bar " << i;
            // The end can be a sum, such as 1.0 + 0.01 for a very short note, so it is compared
            // with a tolerance; the start is the event's own beat.
            EXPECT_NEAR (preview.bars[i].endBeat, c.bars[i].end, 1e-9) << c.what << " bar " << i;
            EXPECT_EQ (preview.bars[i].pitch, c.bars[i].pitch) << c.what << " bar " << i;
        }
        EXPECT_EQ (preview.lowestPitch, c.low) << c.what;
        EXPECT_EQ (preview.highestPitch, c.high) << c.what;
    }
}

TEST (SongTimelineModel, ClipRectanglesFollowTheRunningDrag)
{
    SongDocument doc;
    doc.parts = { makePart ("Bass", endpointA), makePart ("Lead", endpointB), makePart ("Gone", otherNode) };
    // Only the id matters here: the clip names the section, and through that follows it when it is
    // dragged.
    song::SongSection section;
    section.id = juce::Uuid();
    doc.sections = { section };
    auto clip = makeClip (doc.parts[0], 4.0, 8.0);
    clip.sectionId = section.id;
    doc.clips = { clip };

    SongTimelineModel model;
    // With these values beat 4 is at 200 + (4 - 2) * 10 = 220 and the first row's top at 100 - 30
    // = 70. The clip is drawn 1 px in from each side and 7 px in from top and bottom, so 8 beats
    // in a 90 px row give x 221, y 77, width 78 and height 76.
    model.lanesArea = { 200, 100, 800, 400 };
    model.pixelsPerBeat = 10.0;
    model.viewStartBeat = 2.0;
    model.rowScroll = 30;
    model.rebuildRows (&doc);
    // Rows: Bass at 0, Lead at 90, Gone at 180; the third part's row is then removed.
    model.rows.pop_back();

    using K = SongDragKind;
    struct Case
    {
        const char* what;
        K kind;
        double delta, newLength;
        juce::Uuid item, target;
        std::vector<juce::Uuid> selection;
        juce::Rectangle<float> expected;
    };

    const auto sel = std::vector<juce::Uuid> { clip.id };
    // The second id belongs to no clip; two selected ids are enough to make the drag ignore the
    // target part.
    const auto two = std::vector<juce::Uuid> { clip.id, juce::Uuid() };
    // Each row changes the resting rectangle by the drag alone. Moving by 3 beats adds 30 px (221
    // to 251), and the second part's row adds 90 (77 to 167). Trimming the start by 2 adds 20 px
    // to x and takes 20 off the width, so the right edge stays at 299. A new length of 2 beats is
    // 20 px less the insets, 18.
    const Case cases[] = {
        { "no drag", K::none, 0, 0, {}, {}, sel, { 221.0f, 77.0f, 78.0f, 76.0f } },
        { "move by 3 beats onto the second part",
          K::moveClips,
          3,
          0,
          clip.id,
          doc.parts[1].id,
          sel,
          { 251.0f, 167.0f, 78.0f, 76.0f } },
        { "two selected keep their parts",
          K::moveClips,
          3,
          0,
          clip.id,
          doc.parts[1].id,
          two,
          { 251.0f, 77.0f, 78.0f, 76.0f } },
        { "an unselected clip does not move", K::moveClips, 3, 0, clip.id, {}, {}, { 221.0f, 77.0f, 78.0f, 76.0f } },
        { "trim the start by 2", K::trimClipStart, 2, 0, clip.id, {}, sel, { 241.0f, 77.0f, 58.0f, 76.0f } },
        { "resize to 2 beats", K::resizeClipEnd, 0, 2, clip.id, {}, sel, { 221.0f, 77.0f, 18.0f, 76.0f } },
        { "its section moves by 4", K::moveSection, 4, 0, section.id, {}, {}, { 261.0f, 77.0f, 78.0f, 76.0f } },
        { "a clip on a part without a row is empty", K::moveClips, 0, 0, clip.id, doc.parts[2].id, sel, {} },
    };

    for (const auto& c : cases)
    {
        SongTimelineDrag drag;
        drag.kind = c.kind;
        drag.beatDelta = c.delta;
        drag.newLength = c.newLength;
        drag.item = c.item;
        drag.targetPart = c.target;
        EXPECT_EQ (model.clipBounds (clip, doc, &drag, c.selection), c.expected) << c.what;
    }

    // Half a beat at 2 px is 1 px wide, which the insets alone would use up; the minimum width
    // takes over.
    auto tiny = makeClip (doc.parts[0], 0.0, 0.5);
    model.pixelsPerBeat = 2.0;
    EXPECT_FLOAT_EQ (model.clipBounds (tiny, doc, nullptr, {}).getWidth(), 2.0f) << "never narrower than 2 px";
}

// Clips 0 and 1 overlap on the first row: their rectangles run from x 101 to 179 and from 141 to
// 219, both from y 57 to 133.
TEST (SongTimelineModel, TheFirstClipInDocumentOrderIsHitAndRightAndBottomEdgesAreOutside)
{
    SongDocument doc;
    doc.parts = { makePart ("Bass", endpointA), makePart ("Lead", endpointB) };
    doc.clips = { makeClip (doc.parts[0], 0.0, 8.0), makeClip (doc.parts[0], 4.0, 8.0),
                  makeClip (doc.parts[1], 0.0, 4.0) };
    SongTimelineModel model;
    model.lanesArea = { 100, 50, 800, 400 };
    model.pixelsPerBeat = 10.0;
    model.rebuildRows (&doc);
    model.rows.pop_back(); // the second part has no row

    struct Case
    {
        juce::Point<float> at;
        int expected; // index into doc.clips, -1 none
    };
    // The last point lies where the third clip would be if its part still had a row (y 147 to
    // 223), so it is the missing row that makes it a miss.
    const Case cases[] = {
        { { 150.0f, 100.0f }, 0 }, // both overlap here: the earlier clip wins
        { { 101.0f, 57.0f }, 0 }, // the top-left corner is inside
        { { 178.0f, 100.0f }, 0 },  { { 179.0f, 100.0f }, 1 }, // the first one's right edge (101 + 78) is outside
        { { 150.0f, 133.0f }, -1 }, // the bottom edge (57 + 76) is outside
        { { 120.0f, 180.0f }, -1 }, // no row: never hit
    };
    for (const auto& c : cases)
    {
        const auto* hit = model.clipAt (doc, c.at);
        // Subtracting pointers gives the index only because the hit points into the document's own
        // clip list, not at a copy.
        EXPECT_EQ (hit == nullptr ? -1 : (int) (hit - doc.clips.data()), c.expected) << c.at.toString();
    }
}

TEST (SongTimelineModel, SnappingZoomingAndTheSongSpan)
{
    struct Snap
    {
        double beat, snap;
        bool bypass;
        double expected;
    };
    // The nearest multiple of the snap wins: 4.6 is closer to 7 than to 0, and 1.06 / 0.125 = 8.48
    // rounds to 8, which is beat 1. A snap of 0 or the bypass leaves the beat alone. Results below
    // 0 become 0, with or without a snap: -0.4 would go to -0.5.
    const Snap snaps[] = { { 4.6, 1.0, false, 5.0 },   { 4.6, 7.0, false, 7.0 },   { 4.6, 0.0, false, 4.6 },
                           { 4.6, 1.0, true, 4.6 },    { -0.4, 0.25, false, 0.0 }, { -3.0, 0.0, false, 0.0 },
                           { 1.06, 0.125, false, 1.0 } };
    for (const auto& s : snaps)
        EXPECT_DOUBLE_EQ (SongTimelineModel::snapBeat (s.beat, s.snap, s.bypass), s.expected)
            << s.beat << "/" << s.snap;

    SongTimelineModel model;
    model.lanesArea = { 100, 0, 800, 100 };
    model.pixelsPerBeat = 20.0;
    model.viewStartBeat = 8.0;
    // x 500 is 400 px into the lanes, so the beat there is 8 + 400 / 20 = 28. At 25 px a beat
    // those 400 px are 16 beats, and the view has to start at 12 to keep 28 in place.
    const auto under = model.beatAtX (500.0f);
    model.zoomAround (1.25, 500.0f);
    EXPECT_DOUBLE_EQ (model.pixelsPerBeat, 25.0);
    EXPECT_NEAR (model.beatAtX (500.0f), under, 1e-9) << "the beat under the mouse stays";
    // 25 * 100 would be 2500 px a beat; the zoom stops at 320, and at 2 in the other direction.
    model.zoomAround (100.0, 500.0f);
    EXPECT_DOUBLE_EQ (model.pixelsPerBeat, 320.0);
    model.zoomAround (1.0e-6, 500.0f);
    EXPECT_DOUBLE_EQ (model.pixelsPerBeat, 2.0);
    // At 2 px a beat the mouse is 200 beats from the left edge, so keeping beat 28 there puts the
    // view's start at -172: zooming itself does not hold the view at beat 0.
    EXPECT_NEAR (model.beatAtX (500.0f), under, 1e-9);

    SongDocument doc;
    doc.parts = { makePart ("Bass", endpointA) };
    // Without a document, or with one that has no clips, the span is 64 beats.
    EXPECT_DOUBLE_EQ (SongTimelineModel::songSpan (nullptr, 4), 64.0);
    EXPECT_DOUBLE_EQ (SongTimelineModel::songSpan (&doc, 4), 64.0);
    doc.clips = { makeClip (doc.parts[0], 60.0, 8.0) };
    // The last clip ends at 68, and eight bars of four beats follow: 68 + 32 = 100.
    EXPECT_DOUBLE_EQ (SongTimelineModel::songSpan (&doc, 4), 100.0);
    // The song's end at 90 lies after the last clip and now counts instead: 90 + 8 * 3 = 114, and
    // 90 + 8 * 1 = 98 for a bar of no beats.
    doc.endBeat = 90.0;
    EXPECT_DOUBLE_EQ (SongTimelineModel::songSpan (&doc, 3), 114.0);
    EXPECT_DOUBLE_EQ (SongTimelineModel::songSpan (&doc, 0), 98.0) << "a bar of no beats counts as one beat";
}

TEST (SongViewMetrics, WidthBreakpoints)
{
    struct Case
    {
        int width, toolbar, stripSelected, library, header;
    };
    // Neighbouring widths such as 559 and 560 stand on both sides of a step. The library takes a
    // sixth of the width, rounded down and kept within 170 to 220 (1179 gives 196). The lane
    // header takes a seventh within 120 to 166 (1000 gives 142). Toolbar and strip change at fixed
    // widths: the toolbar at 800 and 1180, the strip at 560 and 1040.
    const Case cases[] = {
        { 559, 124, 188, 170, 120 }, { 560, 124, 152, 170, 120 }, { 600, 124, 152, 170, 120 },
        { 700, 124, 152, 170, 120 }, { 799, 124, 152, 170, 120 }, { 800, 88, 152, 170, 120 },
        { 1000, 88, 152, 170, 142 }, { 1039, 88, 152, 173, 148 }, { 1040, 88, 116, 173, 148 },
        { 1179, 88, 116, 196, 166 }, { 1180, 52, 116, 196, 166 }, { 1200, 52, 116, 200, 166 },
        { 2400, 52, 116, 220, 166 },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (SongViewMetrics::toolbarHeight (c.width), c.toolbar) << c.width;
        EXPECT_EQ (SongViewMetrics::selectionStripHeight (c.width, true), c.stripSelected) << c.width;
        EXPECT_EQ (SongViewMetrics::selectionStripHeight (c.width, false), 78) << c.width;
        EXPECT_EQ (SongViewMetrics::libraryWidth (c.width), c.library) << c.width;
        EXPECT_EQ (SongViewMetrics::laneHeaderWidth (c.width), c.header) << c.width;
    }
}

TEST (SongViewTexts, PositionsAndGridLabels)
{
    struct Position
    {
        double beat;
        int bar;
        const char* expected;
    };
    // Bars and beats both count from 1: beat 5.5 in bars of 4 is 1.5 beats into the second bar,
    // hence "2:2.50". A bar length of 0 or less is taken as 1, so beat 2.5 becomes "3:1.50".
    const Position positions[] = {
        { 0.0, 4, "1:1.00" }, { 5.5, 4, "2:2.50" }, { 13.25, 7, "2:7.25" }, { 3.0, 0, "4:1.00" }, { 2.5, -3, "3:1.50" }
    };
    for (const auto& p : positions)
        EXPECT_EQ (songPositionText (p.beat, p.bar), p.expected) << p.beat << " at " << p.bar;

    struct Grid
    {
        double pixelsPerBeat;
        int bar;
        double step;
        std::vector<juce::String> labels; // at 0, step, 2 step, ...
    };
    const Grid grids[] = {
        { 22.0, 4, 4.0, { "1", "2", "3" } },
        { 30.0, 4, 2.0, { "1", "1.3", "2", "2.3" } },
        { 50.0, 4, 1.0, { "1", "1.2", "1.3", "1.4", "2" } },
        { 5.0, 4, 16.0, { "1", "5" } },
        { 30.0, 0, 2.0, { "1", "3" } },
    };
    for (const auto& g : grids)
    {
        // The labels are asked for at multiples of the returned step, so a wrong step shows in
        // them as well.
        const auto step = songGridStep (g.pixelsPerBeat, g.bar);
        EXPECT_DOUBLE_EQ (step, g.step) << g.pixelsPerBeat;
        for (size_t i = 0; i < g.labels.size(); ++i)
            EXPECT_EQ (songGridLabel ((double) i * step, g.bar), g.labels[i]) << g.pixelsPerBeat << " #" << i;
    }
}

} // namespace
