#pragma once

#include "song/automation/SongAutomationLane.h"
#include "song/document/SongClip.h"
#include "song/document/SongPart.h"
#include "song/document/SongRecipe.h"
#include "song/document/SongSection.h"

#include <map>
#include <memory>
#include <set>
#include <vector>

namespace kalvo::song
{

/** The song the song view edits and the project stores: tempo, bar length
    and loop, the sections, parts (lanes bound to nodes), recipes (captured
    graphs), clips (a recipe on a part over a span, with its committed
    performance), the song-level and clip-bound automation lanes, and the
    backup of the legacy arrangement it was converted from.

    Saved as the tree "SongDocument" (schemaVersion 1) inside the project
    file. Edits either apply completely (and count the revision up) or refuse
    with a false or null-id result, leaving the document as it was.

    A plain value: copies copy every list, share the committed performances
    and the legacy backup tree. Message thread only; toValueTree rewrites the
    performance cache, so it must not run beside any other use of the same
    document.
*/
class SongDocument
{
public:
    SongDocument() = default;
    SongDocument (const SongDocument&) = default;
    SongDocument& operator= (const SongDocument&) = default;
    SongDocument (SongDocument&&) = default;
    SongDocument& operator= (SongDocument&&) = default;

    //==============================================================================
    juce::Uuid id;
    /** Counts edits; never 0. */
    juce::uint64 revision = 1;
    /** Song mode: the song, not the live graph, drives playback. */
    bool enabled = false;
    double tempo = 120.0; // BPM, 20..999
    int beatsPerBar = 4; // 1..32
    bool loopEnabled = false;
    double loopStartBeat = 0.0;
    double loopEndBeat = 32.0;
    double endBeat = 0.0;

    std::vector<SongSection> sections; // ordered by startBeat
    std::vector<SongPart> parts;
    std::vector<SongRecipe> recipes;
    std::vector<SongClip> clips;
    /** Song-level lanes (null occurrence) and lanes bound to a clip (its id as occurrence). */
    SongAutomationLanes automation;
    /** The converted legacy arrangement; stored and written back, never changed. */
    juce::ValueTree legacyBackup;
    /** Converted from an arrangement without its legacy Automation sources: the song's
        modulation leaves them out instead of refusing to play. */
    bool withoutLegacyAutomation = false;

    //==============================================================================
    /** The "SongDocument" tree. Performances come from the cache when this very
        object was written before. A performance the stored form cannot hold is
        left out (with a warning in the log), so the tree always reads back. */
    juce::ValueTree toValueTree() const;

    /** Reads a tree into the target: an empty string, or one of the texts below
        with the target unchanged. */
    static juce::String fromValueTree (SongDocument& target, const juce::ValueTree&);

    static constexpr const char* notASongDocumentText = "Not a Song document";
    static constexpr const char* unsupportedVersionText = "Unsupported Song document version";
    static constexpr const char* itemLimitText = "Song document exceeds item limit";
    static constexpr const char* recipeSampleText = "A captured recipe sample could not be restored";
    static constexpr const char* invalidPerformanceText = "Invalid committed performance";

    static constexpr int schemaVersion = 1;
    static const juce::Identifier treeType;

    /** Brings every value into range and restores the invariants: unique
        non-null ids per list, sections in order, clip sections and statuses
        consistent, no lane bound to a missing clip. Overlaps are left alone. */
    void sanitise();

    SongClip* findClip (const juce::Uuid&);
    const SongClip* findClip (const juce::Uuid&) const;
    SongPart* findPart (const juce::Uuid&);
    const SongPart* findPart (const juce::Uuid&) const;
    SongRecipe* findRecipe (const juce::Uuid&);
    const SongRecipe* findRecipe (const juce::Uuid&) const;
    SongSection* findSection (const juce::Uuid&);
    const SongSection* findSection (const juce::Uuid&) const;
    /** The first song tempo lane, or null. */
    const SongAutomationLane* findTempoLane() const;

    /** The largest end over all sections and clips; 0 for an empty document. */
    double getContentEndBeat() const noexcept;
    /** Where the song ends: its end beat when set (above 0), else the end of its content. */
    double getLengthBeats() const noexcept { return endBeat > 0.0 ? endBeat : getContentEndBeat(); }

    //==============================================================================
    // Editing. Refusals leave the document exactly as it was.

    /** The part exists, the range is a valid song range and no clip of the part
        (other than the ignored one) overlaps it. */
    bool isRangeFree (const juce::Uuid& partId, double startBeat, double lengthBeats,
                      const juce::Uuid& ignoredClipId = juce::Uuid::null()) const;

    /** Counts the recipe's revision up and marks its clips (not locked, not live)
        for rebuilding; the document revision counts up even for an unknown id. */
    void markRecipeChanged (const juce::Uuid& recipeId);
    /** Gives the clip its own copy of its recipe. */
    bool duplicateClipRecipe (const juce::Uuid& clipId);
    /** A copy of the clip at newStart on its part, with its automation; the null id when refused. */
    juce::Uuid duplicateClip (const juce::Uuid& clipId, double newStart, bool shareRecipe);
    juce::Uuid duplicateSection (const juce::Uuid& sectionId, double newStart, bool shareRecipes,
                                 bool includeAutomation);
    /** A null target part keeps the clip on its part. */
    bool moveClip (const juce::Uuid& clipId, double newStart, const juce::Uuid& targetPartId = juce::Uuid::null());
    bool moveSection (const juce::Uuid& sectionId, double newStart, bool moveAutomation);
    /** With the content in place, a new start moves the clip's window over its
        content and automation; otherwise both move with the start. */
    bool resizeClip (const juce::Uuid& clipId, double newStart, double newLength, bool contentStaysInPlace);
    bool resizeSection (const juce::Uuid& sectionId, double newLength, bool ripple, bool scaleAutomation);
    /** The second piece's id, or the null id. */
    juce::Uuid splitClip (const juce::Uuid& clipId, double splitBeat);
    bool removeClip (const juce::Uuid& clipId);
    bool removeSection (const juce::Uuid& sectionId, bool ripple, bool includeAutomation);

    /** Attaches a committed performance to a clip (status Ready, no diagnostic).
        Refused, with the reason, for an unknown clip, no performance, or one the
        stored form cannot hold (PerformanceRevision::checkStorable), so nothing
        is ever committed that a save could not keep. */
    juce::String commitPerformance (const juce::Uuid& clipId, PerformancePtr performance);

private:
    struct CachedPerformance
    {
        std::weak_ptr<const PerformanceRevision> object;
        juce::ValueTree tree; // invalid: the stored form cannot hold it
    };

    mutable std::map<const PerformanceRevision*, CachedPerformance> performanceCache;

    juce::Uuid sectionContaining (double beat) const;

    JUCE_LEAK_DETECTOR (SongDocument)
};

/** Gives every element of the list a non-null id that no earlier element has:
    the first occurrence keeps its id, repeats and null ids get new ones. */
template <typename Element>
void makeIdsUnique (std::vector<Element>& list)
{
    std::set<juce::Uuid> seen;

    for (auto& element : list)
    {
        if (element.id.isNull() || ! seen.insert (element.id).second)
        {
            element.id = juce::Uuid();
            seen.insert (element.id);
        }
    }
}

} // namespace kalvo::song
