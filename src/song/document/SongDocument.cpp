/*
 * Saves a song document as a ValueTree, loads it back, repairs its values and looks up its items
 * by id. Loading fills a separate document, reads performances before the clips that refer to
 * them, sanitises the result and only then replaces the target, so a refused tree leaves the
 * target as it was. Saving writes a performance once however many clips share it, and keeps its
 * tree in a cache for the next save. Committing a take checks that it can be stored before it
 * touches the clip.
 */
#include "song/document/SongDocument.h"

#include "base/Logger.h"
#include "base/SavedValues.h"
#include "song/document/ClipAutomation.h"
#include "song/performances/SongAudioReference.h"
#include "song/document/SongTime.h"
#include "song/document/SongUuid.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace kalvo::song
{

namespace
{
namespace ids
{
const juce::Identifier id ("id");
const juce::Identifier schemaVersion ("schemaVersion");
const juce::Identifier revision ("revision");
const juce::Identifier enabled ("enabled");
const juce::Identifier tempo ("tempo");
const juce::Identifier endBeat ("endBeat");
const juce::Identifier beatsPerBar ("beatsPerBar");
const juce::Identifier loopEnabled ("loopEnabled");
const juce::Identifier loopStartBeat ("loopStartBeat");
const juce::Identifier loopEndBeat ("loopEndBeat");
const juce::Identifier withoutLegacyAutomation ("withoutLegacyAutomation");

const juce::Identifier sections ("Sections");
const juce::Identifier section ("Section");
const juce::Identifier parts ("Parts");
const juce::Identifier part ("Part");
const juce::Identifier recipes ("Recipes");
const juce::Identifier recipe ("Recipe");
const juce::Identifier clips ("Clips");
const juce::Identifier clip ("Clip");
const juce::Identifier performances ("Performances");
const juce::Identifier legacyBackup ("LegacyBackup");
const juce::Identifier graph ("Graph");

const juce::Identifier name ("name");
const juce::Identifier startBeat ("startBeat");
const juce::Identifier lengthBeats ("lengthBeats");
const juce::Identifier colour ("colour");
const juce::Identifier endpointNodeId ("endpointNodeId");
const juce::Identifier endpointPort ("endpointPort");
const juce::Identifier muted ("muted");
const juce::Identifier solo ("solo");
const juce::Identifier seed ("seed");
const juce::Identifier partId ("partId");
const juce::Identifier sectionId ("sectionId");
const juce::Identifier recipeId ("recipeId");
const juce::Identifier sourceOffsetBeats ("sourceOffsetBeats");
const juce::Identifier loop ("loop");
const juce::Identifier lockedNotes ("lockedNotes");
const juce::Identifier live ("live");
const juce::Identifier status ("status");
const juce::Identifier diagnostic ("diagnostic");
const juce::Identifier performanceId ("performanceId");
const juce::Identifier embeddedAudio ("embeddedAudio");
}

constexpr double defaultTempoBpm = 120.0, minTempoBpm = 20.0, maxTempoBpm = 999.0;
constexpr int maxBeatsPerBar = 32;
constexpr double defaultSpanBeats = 32.0;
// Leaves room for the shortest length after the latest start, which sanitisedLength depends on.
constexpr double maxStartBeat = maxSongBeat - minSongLengthBeats;
constexpr const char* missingPartOrRecipeText = "Missing part or recipe";

// The lists whose sizes fromValueTree checks before it reads any items.
const juce::Identifier* const limitedLists[] = { &ids::sections, &ids::parts,        &ids::recipes,
                                                 &ids::clips,    &ids::performances, &songAutomationTreeType };


juce::uint32 readColour (const juce::ValueTree& tree, const juce::Identifier& name)
{
    if (! tree.hasProperty (name))
        return SongSection::defaultColour;

    // Colours are written as int64, since a var has no unsigned 32-bit type. The mask keeps the
    // low 32 bits, so a value stored as a negative number still reads properly: -1 gives
    // 0xffffffff.
    return (juce::uint32) ((juce::uint64) (juce::int64) tree[name] & 0xffffffffu);
}

double sanitisedStart (double start) noexcept
{
    // NaN, infinity and negative starts all become 0; only a finite start that is too late is
    // pulled back to the limit.
    return std::isfinite (start) && start >= 0.0 ? std::min (start, maxStartBeat) : 0.0;
}

double sanitisedLength (double length, double start) noexcept
{
    // The start must already have passed sanitisedStart. Then the room is not below the minimum
    // length, and the range given to jlimit below is not inverted.
    const auto room = maxSongBeat - start;

    if (! std::isfinite (length))
        return std::min (defaultSpanBeats, room);

    return juce::jlimit (minSongLengthBeats, room, length);
}

/** Depth first, a node before its children: every node with embedded audio is
    moved into the sample store. False when one cannot be. */
bool restoreRecipeSamples (juce::ValueTree node)
{
    // A ValueTree is a handle to shared data, so changes made through this by-value parameter
    // reach the caller's tree.
    if (node.hasProperty (ids::embeddedAudio))
    {
        const auto file = resolveAudioReference (node);

        if (file == juce::File() || ! file.existsAsFile())
            return false;
    }

    // Stops at the first failure, leaving the remaining nodes unvisited.
    for (auto child : node)
        if (! restoreRecipeSamples (child))
            return false;

    return true;
}

SongSection readSection (const juce::ValueTree& tree)
{
    SongSection s;
    s.id = SongUuid::readProperty (tree, ids::id);
    // A missing property falls back to the value a new section starts with, so the defaults live
    // in the struct alone.
    s.name = tree.getProperty (ids::name, s.name).toString();
    s.startBeat = (double) tree.getProperty (ids::startBeat, s.startBeat);
    s.lengthBeats = (double) tree.getProperty (ids::lengthBeats, s.lengthBeats);
    s.colour = readColour (tree, ids::colour);
    return s;
}

SongPart readPart (const juce::ValueTree& tree)
{
    SongPart p;
    p.id = SongUuid::readProperty (tree, ids::id);
    p.endpointNodeId = SongUuid::readProperty (tree, ids::endpointNodeId);
    p.name = tree.getProperty (ids::name, p.name).toString();
    // The range is not checked here; sanitise clamps the port once the whole document has been
    // read.
    p.endpointPort = SavedValues::readInt (tree, ids::endpointPort, 0);
    p.colour = readColour (tree, ids::colour);
    p.muted = (bool) tree.getProperty (ids::muted, false);
    p.solo = (bool) tree.getProperty (ids::solo, false);
    return p;
}

SongClip readClip (const juce::ValueTree& tree, const std::map<juce::String, PerformancePtr>& performances)
{
    SongClip c;
    c.id = SongUuid::readProperty (tree, ids::id);
    c.partId = SongUuid::readProperty (tree, ids::partId);
    c.sectionId = SongUuid::readProperty (tree, ids::sectionId);
    c.recipeId = SongUuid::readProperty (tree, ids::recipeId);
    c.name = tree[ids::name].toString();
    // Positions and lengths are taken as stored, even if not finite; sanitise repairs them
    // afterwards.
    c.startBeat = (double) tree.getProperty (ids::startBeat, 0.0);
    c.lengthBeats = (double) tree.getProperty (ids::lengthBeats, defaultSpanBeats);
    c.sourceOffsetBeats = (double) tree.getProperty (ids::sourceOffsetBeats, 0.0);
    c.loop = (bool) tree.getProperty (ids::loop, true);
    c.lockedNotes = (bool) tree.getProperty (ids::lockedNotes, false);
    c.live = (bool) tree.getProperty (ids::live, false);
    c.muted = (bool) tree.getProperty (ids::muted, false);

    // The first and last enum values are passed as bounds because the cast itself checks nothing.
    // A new status at either end of the enum must be reflected here.
    c.status = (SongClipStatus) SavedValues::readInt (tree, ids::status, 0, (int) SongClipStatus::preparing,
                                                      (int) SongClipStatus::updateFailed);
    c.diagnostic = tree[ids::diagnostic].toString();

    // The stored text goes through fromDigits and toHex so that it has the same form as the map's
    // keys. An id that is not found leaves the clip without a performance, and sanitise then turns
    // a ready status into preparing.
    if (const auto text = tree[ids::performanceId].toString(); text.isNotEmpty())
        if (const auto found = performances.find (SongUuid::toHex (SongUuid::fromDigits (text)));
            found != performances.end())
            c.performance = found->second;

    return c;
}
}

const juce::Identifier SongDocument::treeType ("SongDocument");

//==============================================================================
juce::ValueTree SongDocument::toValueTree() const
{
    juce::ValueTree tree (treeType);
    tree.setProperty (ids::id, SongUuid::toHex (id), nullptr);
    tree.setProperty (ids::schemaVersion, schemaVersion, nullptr);
    // A var holds signed integers only, so the unsigned revision goes through int64; fromValueTree
    // casts it back, which restores the same bits.
    tree.setProperty (ids::revision, (juce::int64) revision, nullptr);
    tree.setProperty (ids::enabled, enabled, nullptr);
    tree.setProperty (ids::tempo, tempo, nullptr);
    tree.setProperty (ids::endBeat, endBeat, nullptr);
    tree.setProperty (ids::beatsPerBar, beatsPerBar, nullptr);
    tree.setProperty (ids::loopEnabled, loopEnabled, nullptr);
    tree.setProperty (ids::loopStartBeat, loopStartBeat, nullptr);
    tree.setProperty (ids::loopEndBeat, loopEndBeat, nullptr);

    // Written only when set; a missing property reads as false.
    if (withoutLegacyAutomation)
        tree.setProperty (ids::withoutLegacyAutomation, true, nullptr);

    juce::ValueTree sectionList (ids::sections);

    for (const auto& s : sections)
        sectionList.appendChild (juce::ValueTree (ids::section, { { ids::id, SongUuid::toHex (s.id) },
                                                                  { ids::name, s.name },
                                                                  { ids::startBeat, s.startBeat },
                                                                  { ids::lengthBeats, s.lengthBeats },
                                                                  { ids::colour, (juce::int64) s.colour } }),
                                 nullptr);

    juce::ValueTree partList (ids::parts);

    for (const auto& p : parts)
        partList.appendChild (juce::ValueTree (ids::part, { { ids::id, SongUuid::toHex (p.id) },
                                                            { ids::endpointNodeId, SongUuid::toHex (p.endpointNodeId) },
                                                            { ids::name, p.name },
                                                            { ids::endpointPort, p.endpointPort },
                                                            { ids::colour, (juce::int64) p.colour },
                                                            { ids::muted, p.muted },
                                                            { ids::solo, p.solo } }),
                              nullptr);

    juce::ValueTree recipeList (ids::recipes);

    for (const auto& r : recipes)
    {
        juce::ValueTree recipeTree (ids::recipe, { { ids::id, SongUuid::toHex (r.id) },
                                                   { ids::revision, (juce::int64) r.revision },
                                                   { ids::name, r.name },
                                                   { ids::seed, r.seed },
                                                   { ids::lengthBeats, r.lengthBeats } });
        juce::ValueTree graphTree (ids::graph);

        // A tree can have only one parent, so a copy is attached and the recipe keeps its own
        // graph. Without a valid graph the Graph node stays empty, which the loader reads back as
        // an invalid graph.
        if (r.graph.isValid())
            graphTree.appendChild (r.graph.createCopy(), nullptr);

        recipeTree.appendChild (graphTree, nullptr);
        writeSongAutomation (recipeTree, r.automation);
        recipeList.appendChild (recipeTree, nullptr);
    }

    juce::ValueTree clipList (ids::clips), performanceList (ids::performances);
    // The set tracks performance ids already in the list, while the new cache is keyed by object.
    // Clips sharing an object therefore cost one serialisation and one stored entry.
    std::set<juce::String> written;
    std::map<const PerformanceRevision*, CachedPerformance> newCache;

    for (const auto& c : clips)
    {
        juce::ValueTree clipTree (ids::clip, { { ids::id, SongUuid::toHex (c.id) },
                                               { ids::partId, SongUuid::toHex (c.partId) },
                                               { ids::sectionId, SongUuid::toHex (c.sectionId) },
                                               { ids::recipeId, SongUuid::toHex (c.recipeId) },
                                               { ids::name, c.name },
                                               { ids::startBeat, c.startBeat },
                                               { ids::lengthBeats, c.lengthBeats },
                                               { ids::sourceOffsetBeats, c.sourceOffsetBeats },
                                               { ids::loop, c.loop },
                                               { ids::lockedNotes, c.lockedNotes },
                                               { ids::live, c.live },
                                               { ids::muted, c.muted },
                                               { ids::status, (int) c.status },
                                               { ids::diagnostic, c.diagnostic } });

        if (c.performance != nullptr)
        {
            const auto* object = c.performance.get();
            auto cached = newCache.find (object);

            if (cached == newCache.end())
            {
                CachedPerformance entry { c.performance, {} };

                // An address alone does not identify a performance: once the old object is freed,
                // a new one may occupy the same place. Locking the stored reference and comparing
                // shows that it is still the same object. Reusing its tree assumes that the
                // performance has not changed since it was cached.
                if (const auto old = performanceCache.find (object);
                    old != performanceCache.end() && old->second.object.lock().get() == object)
                    entry.tree = old->second.tree;
                else if (const auto reason = c.performance->checkStorable(); reason.isEmpty())
                    entry.tree = c.performance->toValueTree();
                else
                    KALVO_LOG_WARN ("Song clip '%s' loses its performance on saving: %s", c.name.toRawUTF8(),
                                    reason.toRawUTF8());

                // An entry is kept even when its tree is invalid. Other clips with the same
                // object, and later saves while the entry lives, then skip both the check and the
                // warning.
                cached = newCache.emplace (object, std::move (entry)).first;
            }

            // A clip whose performance cannot be stored is still written, only without a
            // performanceId.
            if (cached->second.tree.isValid())
            {
                const auto performanceText = SongUuid::toHex (c.performance->id);
                clipTree.setProperty (ids::performanceId, performanceText, nullptr);

                // Three clips sharing one performance get three performanceId properties but a
                // single entry in the list. The copy leaves the cached tree without a parent,
                // ready for the next save.
                if (written.insert (performanceText).second)
                    performanceList.appendChild (cached->second.tree.createCopy(), nullptr);
            }
        }

        clipList.appendChild (clipTree, nullptr);
    }

    // Replacing the cache drops entries for performances that no clip uses any more. This happens
    // inside a const method, so two threads must not save the same document at once without a
    // lock.
    performanceCache = std::move (newCache);

    // The loader finds these lists by name, so their order here carries no meaning.
    tree.appendChild (sectionList, nullptr);
    tree.appendChild (partList, nullptr);
    tree.appendChild (recipeList, nullptr);
    tree.appendChild (clipList, nullptr);
    tree.appendChild (performanceList, nullptr);
    writeSongAutomation (tree, automation);

    // The backup sits inside a wrapper node, so its own type may be anything without clashing with
    // the lists above.
    if (legacyBackup.isValid())
    {
        juce::ValueTree backup (ids::legacyBackup);
        backup.appendChild (legacyBackup.createCopy(), nullptr);
        tree.appendChild (backup, nullptr);
    }

    return tree;
}

//==============================================================================
juce::String SongDocument::fromValueTree (SongDocument& target, const juce::ValueTree& tree)
{
    if (! tree.hasType (treeType))
        return notASongDocumentText;

    // A tree without a version counts as current. Comparing as doubles keeps a fractional version
    // from being cut to a whole number that happens to match.
    if ((double) tree.getProperty (ids::schemaVersion, schemaVersion) != (double) schemaVersion)
        return unsupportedVersionText;

    // Sizes are checked before any item is read, so an oversized tree is refused before samples
    // are restored or performances built. A missing list is an invalid tree with no children and
    // passes.
    for (const auto* list : limitedLists)
        if (tree.getChildWithName (*list).getNumChildren() > maxStoredListItems)
            return itemLimitText;

    // Everything is read into this local document; each early return below leaves the target
    // unchanged.
    SongDocument d;
    d.id = SongUuid::readProperty (tree, ids::id);
    d.revision = (juce::uint64) (juce::int64) tree.getProperty (ids::revision, 1);
    d.enabled = (bool) tree.getProperty (ids::enabled, false);
    d.tempo = (double) tree.getProperty (ids::tempo, defaultTempoBpm);
    d.endBeat = (double) tree.getProperty (ids::endBeat, 0.0);
    d.beatsPerBar = SavedValues::readInt (tree, ids::beatsPerBar, 4);
    d.loopEnabled = (bool) tree.getProperty (ids::loopEnabled, false);
    d.loopStartBeat = (double) tree.getProperty (ids::loopStartBeat, 0.0);
    d.loopEndBeat = (double) tree.getProperty (ids::loopEndBeat, defaultSpanBeats);
    d.withoutLegacyAutomation = (bool) tree.getProperty (ids::withoutLegacyAutomation, false);

    for (const auto& child : tree.getChildWithName (ids::sections))
        d.sections.push_back (readSection (child));

    for (const auto& child : tree.getChildWithName (ids::parts))
        d.parts.push_back (readPart (child));

    for (const auto& child : tree.getChildWithName (ids::recipes))
    {
        SongRecipe r;
        r.id = SongUuid::readProperty (child, ids::id);
        r.revision = (juce::uint64) (juce::int64) child.getProperty (ids::revision, 1);
        r.name = child.getProperty (ids::name, r.name).toString();
        r.seed = (juce::int64) child.getProperty (ids::seed, 1);
        r.lengthBeats = (double) child.getProperty (ids::lengthBeats, defaultSpanBeats);
        // The copy detaches the graph from the source tree, so restoring samples below works on
        // the recipe's own nodes. Asking a missing or empty Graph node for child 0 gives an
        // invalid tree.
        r.graph = child.getChildWithName (ids::graph).getChild (0).createCopy();

        // A recipe without a graph is accepted, but a single sample that cannot be restored
        // refuses the whole document.
        if (r.graph.isValid() && ! restoreRecipeSamples (r.graph))
            return recipeSampleText;

        r.automation = readSongAutomation (child);
        d.recipes.push_back (std::move (r));
    }

    // Must be filled before the clips are read, because readClip resolves performance ids through
    // it.
    std::map<juce::String, PerformancePtr> performances;

    for (const auto& child : tree.getChildWithName (ids::performances))
    {
        auto performance = PerformanceRevision::fromValueTree (child);

        // One unreadable performance refuses the whole document rather than leaving its clips
        // silent.
        if (performance == nullptr)
            return invalidPerformanceText;

        // With duplicate ids the first performance stays, as emplace does not overwrite. Reading
        // the id next to std::move is sound: the move is only a cast, and the pointer is handed
        // over inside emplace, after the key has been built.
        performances.emplace (SongUuid::toHex (performance->id), std::move (performance));
    }

    for (const auto& child : tree.getChildWithName (ids::clips))
        d.clips.push_back (readClip (child, performances));

    d.automation = readSongAutomation (tree);

    if (const auto backup = tree.getChildWithName (ids::legacyBackup).getChild (0); backup.isValid())
        d.legacyBackup = backup.createCopy();

    // Runs before the assignment, so the target never holds values that have not been repaired.
    d.sanitise();
    target = std::move (d);
    // The loaded document starts without cached trees; its first save builds them from the new
    // performance objects.
    target.performanceCache.clear();
    return {};
}

//==============================================================================
void SongDocument::sanitise()
{
    // Missing identity and a zero revision are filled in first; the value checks that follow do
    // not depend on them.
    if (id.isNull())
        id = juce::Uuid();

    if (revision == 0)
        revision = 1;

    // The finite test comes first because NaN compares false with both limits and would pass
    // through jlimit unchanged.
    tempo = std::isfinite (tempo) ? juce::jlimit (minTempoBpm, maxTempoBpm, tempo) : defaultTempoBpm;

    // Exactly 0 is kept as a value of its own, while a positive end below the minimum length is
    // raised to that minimum.
    if (! std::isfinite (endBeat) || endBeat < 0.0)
        endBeat = 0.0;
    else if (endBeat > maxSongBeat)
        endBeat = maxSongBeat;
    else if (endBeat > 0.0 && endBeat < minSongLengthBeats)
        endBeat = minSongLengthBeats;

    beatsPerBar = juce::jlimit (1, maxBeatsPerBar, beatsPerBar);

    // Has to come before the clip checks, which look up sections, parts and recipes by id and take
    // the first match.
    makeIdsUnique (sections);
    makeIdsUnique (parts);
    makeIdsUnique (recipes);
    makeIdsUnique (clips);

    for (auto& s : sections)
    {
        // The start is repaired first because the permitted length depends on the room left after
        // it.
        s.startBeat = sanitisedStart (s.startBeat);
        s.lengthBeats = sanitisedLength (s.lengthBeats, s.startBeat);
    }

    // Sorting waits until the starts are finite, since NaN would break the ordering
    // std::stable_sort requires. Being stable, it leaves sections with equal starts in their
    // existing order, so sanitising again does not shuffle them.
    std::stable_sort (sections.begin(), sections.end(),
                      [] (const SongSection& a, const SongSection& b) { return a.startBeat < b.startBeat; });

    for (auto& p : parts)
        p.endpointPort = juce::jlimit (0, SongPart::maxEndpointPort, p.endpointPort);

    for (auto& r : recipes)
    {
        if (r.revision == 0)
            r.revision = 1;

        // Recipes have no position, so their length is limited by the whole song range instead of
        // the room after a start.
        r.lengthBeats = std::isfinite (r.lengthBeats) ? juce::jlimit (minSongLengthBeats, maxSongBeat, r.lengthBeats)
                                                      : defaultSpanBeats;
    }

    for (auto& c : clips)
    {
        c.startBeat = sanitisedStart (c.startBeat);
        c.lengthBeats = sanitisedLength (c.lengthBeats, c.startBeat);
        c.sourceOffsetBeats = std::isfinite (c.sourceOffsetBeats) && c.sourceOffsetBeats >= 0.0
                                  ? std::min (c.sourceOffsetBeats, maxSongBeat)
                                  : 0.0;

        // A section is optional for a clip, so a dangling reference is simply cleared and the
        // clip's status is left alone.
        if (! c.sectionId.isNull() && findSection (c.sectionId) == nullptr)
            c.sectionId = juce::Uuid::null();

        // A part and a recipe are both required. The clip is kept, with its performance if it has
        // one, and only its status and diagnostic report the problem.
        if (findPart (c.partId) == nullptr || findRecipe (c.recipeId) == nullptr)
        {
            c.status = SongClipStatus::updateFailed;
            c.diagnostic = missingPartOrRecipeText;
        }
        else if (c.status == SongClipStatus::updating)
        {
            // An unfinished update is not carried over: the clip falls back to ready if it still
            // has its previous performance, otherwise to preparing.
            c.status = c.performance != nullptr ? SongClipStatus::ready : SongClipStatus::preparing;
        }

        // A separate test rather than another else branch, so it also catches clips that were
        // stored as ready but whose performance was not found.
        if (c.status == SongClipStatus::ready && c.performance == nullptr)
            c.status = SongClipStatus::preparing;
    }

    loopStartBeat = sanitisedStart (loopStartBeat);

    // A loop end that is not finite becomes 32 beats after the start, or the song limit if that
    // comes sooner.
    if (! std::isfinite (loopEndBeat))
        loopEndBeat = std::min (loopStartBeat + defaultSpanBeats, maxSongBeat);

    // Needs the repaired start. With a start of 40 and an end of 16, the end moves to 40 plus the
    // minimum length, so the loop is never empty or reversed.
    loopEndBeat = juce::jlimit (loopStartBeat + minSongLengthBeats, maxSongBeat, loopEndBeat);

    // Comes last because lanes are kept by comparing their occurrence id with the clip ids, which
    // makeIdsUnique may have changed above.
    ClipAutomation::removeOrphans (automation, clips);
}

//==============================================================================
namespace
{
// One search serves const and non-const lists: the constness of the list carries over to the
// returned pointer. The first match wins, and the result is null when there is none.
template <typename List>
auto* findIn (List& list, const juce::Uuid& id)
{
    for (auto& element : list)
        if (element.id == id)
            return &element;

    // decltype does not evaluate its operand, so front() is not called on an empty list. The cast
    // gives this return the same type as the one above, which a deduced return type requires.
    return static_cast<decltype (&list.front())> (nullptr);
}
}

// The pointers returned by these lookups go into the document's vectors. Adding or removing items,
// or sanitising, can leave them dangling or pointing at another item, so look up again afterwards.
SongClip* SongDocument::findClip (const juce::Uuid& i) { return findIn (clips, i); }
const SongClip* SongDocument::findClip (const juce::Uuid& i) const { return findIn (clips, i); }
SongPart* SongDocument::findPart (const juce::Uuid& i) { return findIn (parts, i); }
const SongPart* SongDocument::findPart (const juce::Uuid& i) const { return findIn (parts, i); }
SongRecipe* SongDocument::findRecipe (const juce::Uuid& i) { return findIn (recipes, i); }
const SongRecipe* SongDocument::findRecipe (const juce::Uuid& i) const { return findIn (recipes, i); }
SongSection* SongDocument::findSection (const juce::Uuid& i) { return findIn (sections, i); }
const SongSection* SongDocument::findSection (const juce::Uuid& i) const { return findIn (sections, i); }

const SongAutomationLane* SongDocument::findTempoLane() const
{
    // If several lanes qualify, the first in list order is used.
    for (const auto& lane : automation)
        if (lane.isSongTempoLane())
            return &lane;

    return nullptr;
}

double SongDocument::getContentEndBeat() const noexcept
{
    // Muted clips count as well, while automation and the stored endBeat do not. A document
    // without sections and clips gives 0.
    double end = 0.0;

    for (const auto& s : sections)
        end = std::max (end, s.startBeat + s.lengthBeats);

    for (const auto& c : clips)
        end = std::max (end, c.getEndBeat());

    return end;
}

juce::String SongDocument::commitPerformance (const juce::Uuid& clipId, PerformancePtr performance)
{
    auto* clip = findClip (clipId);

    // All checks come before the first change, so a returned message means that the clip and the
    // revision are as they were.
    if (clip == nullptr)
        return "The clip no longer exists";

    if (performance == nullptr)
        return "There is no performance to commit";

    // The same check decides in toValueTree whether a performance is written, so refusing here
    // keeps a take from being accepted and then lost on saving.
    if (const auto reason = performance->checkStorable(); reason.isNotEmpty())
        return reason + "; the take was not committed";

    // Performance, status and diagnostic change together: the clip becomes ready only with a
    // performance in place, and an earlier failure message does not linger.
    clip->performance = std::move (performance);
    clip->status = SongClipStatus::ready;
    clip->diagnostic.clear();
    // Raises the document's own revision; the recipe's revision is separate and stays the same.
    ++revision;
    return {};
}

} // namespace kalvo::song
