/*
 * Converts the session's takes, references and selections to a ValueTree and back. Writing stores
 * each value as it stands; the checks happen on reading, where each record passes through
 * readTakeTree and unusable ones are dropped. Selections are indices into the lists, so they are
 * read after the lists and checked against the sizes that remain.
 */
#include "mastering/MasteringSessionTree.h"

#include "mastering/AudioImport.h"

#include <cmath>

namespace kalvo::mastering
{

namespace
{
// These identifiers are the saved format: with one renamed, data saved under the old name would no
// longer be found.
const juce::Identifier sessionType ("MasteringSession");
const juce::Identifier takeType ("MASTERING_TAKE");
const juce::Identifier takesType ("Takes");
const juce::Identifier referencesType ("References");
const juce::Identifier idProperty ("id");
const juce::Identifier nameProperty ("name");
const juce::Identifier fileProperty ("file");
const juce::Identifier sampleRateProperty ("sampleRate");
const juce::Identifier channelsProperty ("channels");
const juce::Identifier framesProperty ("frames");
const juce::Identifier selectedTakeProperty ("selectedTake");
const juce::Identifier selectedReferenceProperty ("selectedReference");

// A missing list arrives as an invalid tree without children and adds nothing.
void readList (const juce::ValueTree& list, std::vector<MasteringTake>& into)
{
    for (const auto& child : list)
        if (auto take = readTakeTree (child); take.isUsable())
            into.push_back (std::move (take));
}

int readSelection (const juce::ValueTree& session, const juce::Identifier& property, size_t listSize)
{
    // A missing property reads as -1. With three entries, 0 to 2 are kept and 3 becomes -1; the
    // sign is tested before the cast, which would turn a negative index into a huge one.
    const int index = session.getProperty (property, -1);
    return index >= 0 && (size_t) index < listSize ? index : -1;
}
} // namespace

juce::ValueTree writeTakeTree (const MasteringTake& take)
{
    juce::ValueTree tree (takeType);
    // No undo manager is passed, here or below, so writing a tree leaves no undo steps.
    tree.setProperty (idProperty, take.id, nullptr);
    tree.setProperty (nameProperty, take.name, nullptr);
    tree.setProperty (fileProperty, take.file, nullptr);
    tree.setProperty (sampleRateProperty, take.sampleRate, nullptr);
    tree.setProperty (channelsProperty, take.channels, nullptr);
    tree.setProperty (framesProperty, take.frames, nullptr);
    return tree;
}

MasteringTake readTakeTree (const juce::ValueTree& tree)
{
    if (! tree.hasType (takeType))
        return {};

    MasteringTake take;
    take.id = tree.getProperty (idProperty).toString();
    take.name = tree.getProperty (nameProperty).toString();

    // Paths are saved as this platform writes them; anything relative is no file.
    const auto path = tree.getProperty (fileProperty).toString();
    // A rejected path leaves only `file` at its default; the rest of the record is still read.
    if (juce::File::isAbsolutePath (path))
        take.file = path;

    take.sampleRate = tree.getProperty (sampleRateProperty, 0.0);
    take.channels = tree.getProperty (channelsProperty, 0);
    take.frames = tree.getProperty (framesProperty, (juce::int64) 0);

    // NaN would pass both range comparisons, hence the separate finite test. A missing channel
    // count reads as 0 and rejects the record, while a missing frame count reads as 0 and is
    // accepted.
    if (! std::isfinite (take.sampleRate) || take.sampleRate < minTakeRateHz || take.sampleRate > maxTakeRateHz
        || (take.channels != 1 && take.channels != 2) || take.frames < 0)
        return {};

    return take;
}

juce::ValueTree writeSessionTree (const MasteringSessionLists& lists)
{
    juce::ValueTree session (sessionType);
    juce::ValueTree takes (takesType), references (referencesType);

    // List order is kept, since the selections saved below refer to positions.
    for (const auto& take : lists.takes)
        takes.appendChild (writeTakeTree (take), nullptr);

    for (const auto& reference : lists.references)
        references.appendChild (writeTakeTree (reference), nullptr);

    session.appendChild (takes, nullptr);
    session.appendChild (references, nullptr);
    session.setProperty (selectedTakeProperty, lists.selectedTake, nullptr);
    session.setProperty (selectedReferenceProperty, lists.selectedReference, nullptr);
    return session;
}

MasteringSessionLists readSessionTree (const juce::ValueTree& session)
{
    MasteringSessionLists lists;
    readList (session.getChildWithName (takesType), lists.takes);
    readList (session.getChildWithName (referencesType), lists.references);
    // Has to follow both readList calls, which settle the list sizes.
    lists.selectedTake = readSelection (session, selectedTakeProperty, lists.takes.size());
    lists.selectedReference = readSelection (session, selectedReferenceProperty, lists.references.size());
    return lists;
}

} // namespace kalvo::mastering
