#pragma once

#include "song/document/SongDocument.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <set>
#include <vector>

namespace kalvo
{

/** One row of the song timeline: a part lane (null lane id) or an automation
    lane (the tempo lane and lanes of no part have a null part id). */
struct SongTimelineRow
{
    juce::Uuid partId = juce::Uuid::null();
    juce::Uuid laneId = juce::Uuid::null();
    int top = 0;
    int height = 0;
    bool automation = false;
};

/** A note of a performance as the clip preview draws it. */
struct SongNoteBar
{
    double startBeat = 0.0;
    double endBeat = 0.0;
    int pitch = 60;
    float velocity = 0.0f;
};

/** The note bars of one performance, sorted by start, and the pitches to show. */
struct SongNotePreview
{
    std::vector<SongNoteBar> bars;
    int lowestPitch = 48;
    int highestPitch = 72;

    /** Pairs note-ons with note-offs per channel and pitch, oldest first; notes
        still held end at the performance's length. Linear in the events. */
    static SongNotePreview fromPerformance (const song::PerformanceRevision&);
};

/** What a running drag changes before it is committed. */
enum class SongDragKind
{
    none = 0,
    moveClips,
    trimClipStart,
    resizeClipEnd,
    moveSection,
    resizeSection,
    loopStart,
    loopEnd,
    songEnd,
    overviewScroll,
    marquee,
    movePoint,
    shapeCurve,
    moveEnvelope,
    editorSplitter,
    sourceRow
};

struct SongTimelineDrag
{
    SongDragKind kind = SongDragKind::none;
    juce::Uuid item = juce::Uuid::null();
    double startAtPress = 0.0;
    double lengthAtPress = 0.0;
    double beatDelta = 0.0;
    double newLength = 0.0;
    juce::Uuid targetPart = juce::Uuid::null();
};

/** The song timeline's geometry: the rows derived from a document, the
    mapping between beats and pixels, clip and section rectangles with a
    running drag applied, hit tests, snapping and zoom. Plain state; message
    thread. */
class SongTimelineModel
{
public:
    static constexpr int partRowHeight = 90, automationRowHeight = 94;
    static constexpr double minPixelsPerBeat = 2.0, maxPixelsPerBeat = 320.0;
    /** The smallest length a drag leaves. */
    static constexpr double minimumLength = 1.0 / 960.0;

    double pixelsPerBeat = 22.0;
    double viewStartBeat = 0.0;
    int rowScroll = 0;
    juce::Rectangle<int> lanesArea;
    juce::Rectangle<int> sectionBand;
    std::set<juce::String> collapsedParts;
    std::vector<SongTimelineRow> rows;

    /** Tempo lane, then each part with its lanes (unless collapsed), then the lanes of no part. */
    void rebuildRows (const song::SongDocument*);
    /** Whether a lane's address names the part's endpoint or a clip on the part. */
    static bool laneBelongsToPart (const song::SongAutomationLane&, const song::SongPart&, const song::SongDocument&);

    float xAtBeat (double beat) const noexcept;
    double beatAtX (float x) const noexcept;
    /** The row under a view y, or null. */
    const SongTimelineRow* rowAt (int y) const noexcept;
    juce::Rectangle<int> rowBounds (const SongTimelineRow&) const noexcept;
    /** The first part-lane row of the part, or null. */
    const SongTimelineRow* partRow (const juce::Uuid& partId) const noexcept;
    int contentHeight() const noexcept;

    /** The clip's rectangle; with a drag, moves and resizes of the selection
        and of the clip's section are applied. Empty when no row shows it. */
    juce::Rectangle<float> clipBounds (const song::SongClip&, const song::SongDocument&, const SongTimelineDrag*,
                                       const std::vector<juce::Uuid>& selection) const;
    /** The first clip in document order whose rectangle (no drag) holds the point. */
    const song::SongClip* clipAt (const song::SongDocument&, juce::Point<float>) const;
    /** The first section covering the beat under x. */
    const song::SongSection* sectionAt (const song::SongDocument&, float x) const;
    juce::Rectangle<float> sectionBounds (const song::SongSection&, const SongTimelineDrag*) const;

    /** Zooms by the factor (kept within 2..320 px a beat) with the beat under x fixed. */
    void zoomAround (double factor, float x) noexcept;

    /** The nearest multiple of snap unless bypassed or snap is 0; never below 0. */
    static double snapBeat (double beat, double snap, bool bypass) noexcept;
    /** The song's end (or its content's) plus 8 bars, at least 64 beats. */
    static double songSpan (const song::SongDocument*, int beatsPerBar) noexcept;
    /** The document's end beat when set, else its content end. */
    static double songEndBeat (const song::SongDocument&) noexcept;
    /** A bar length that is safe to divide by (at least 1 beat). */
    static int safeBeatsPerBar (int beatsPerBar) noexcept { return juce::jmax (1, beatsPerBar); }
};

/** Sizes of the song view's layout that depend on its width. */
struct SongViewMetrics
{
    static int toolbarHeight (int width) noexcept;
    static int selectionStripHeight (int width, bool selectionPresent) noexcept;
    static int libraryWidth (int width) noexcept;
    static int laneHeaderWidth (int width) noexcept;
};

/** "bar:beat" with the beat in the bar to two decimals: beat 5.5 at 4 a bar reads "2:2.50". */
juce::String songPositionText (double beat, int beatsPerBar);

/** The ruler's grid step: a beat above 25 px a beat, else a bar, doubled until at least 42 px. */
double songGridStep (double pixelsPerBeat, int beatsPerBar) noexcept;
/** The ruler label at a grid beat: "3" on a bar, "3.2" inside bar 3. */
juce::String songGridLabel (double beat, int beatsPerBar);

} // namespace kalvo
