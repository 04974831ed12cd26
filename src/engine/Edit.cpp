/*
 * Builds an edit from a state tree, keeps its tracks and racks in step with that tree, and saves
 * it again. Loading runs from a file or XML text through a bounded parse to createFromState and
 * the constructor, which makes an object for each saved track and rack. Later structural changes
 * alter both the object list and the tree, then mark the playback graph dirty for the transport to
 * rebuild. Mute and solo only set a flag per track. Plug-in settings reach the tree late, by
 * timer, so getState flushes them before anyone reads or saves it.
 */
#include "engine/Edit.h"

#include "engine/Engine.h"
#include "base/AtomicFileWrite.h"
#include "base/BoundedXml.h"
#include "base/Logger.h"

#include <limits>
#include <set>

namespace kalvo::engine
{

const juce::Identifier Edit::editTag ("EDIT");
static const juce::Identifier nextIDProperty ("nextID");

// A ValueTree is a shared handle, so a valid edit tree is not copied: the edit works on the
// caller's own tree, and a tempo child added here shows up there too.
static juce::ValueTree prepareState (juce::ValueTree state)
{
    if (! state.isValid() || ! state.hasType (Edit::editTag))
        state = juce::ValueTree (Edit::editTag);

    // The constructor hands this child to tempoSequence, so it must exist by then. It goes in at
    // index 0, ahead of the tracks, so a track's index in the tree is not its index in the track
    // list.
    if (! state.getChildWithName (TempoSequence::sequenceTag).isValid())
        state.addChild (juce::ValueTree (TempoSequence::sequenceTag), 0, nullptr);

    return state;
}

// Ids beyond this (only a damaged file has them) are not counted, so the next id cannot overflow.
static constexpr juce::int64 maxCountedItemID = std::numeric_limits<juce::int64>::max() / 2;

static juce::int64 highestIDIn (const juce::ValueTree& tree)
{
    // A node without an id reads as an empty string, which parses to 0 and so never raises the
    // result.
    auto id = EditItemID::fromVar (tree["id"]).value;
    juce::int64 highest = id <= maxCountedItemID ? id : 0;

    for (auto child : tree)
        highest = juce::jmax (highest, highestIDIn (child));

    return highest;
}

// The next id lies above both the saved counter and the highest counted id in the tree. A stored 5
// with ids 3 and 7 gives 8, so a counter that lags behind cannot hand out 7 again; a stored 12
// gives 12, so ids of deleted items are not reused. With neither, the result is 1.
static juce::int64 firstFreeItemID (const juce::ValueTree& state, const juce::Identifier& nextIDProperty)
{
    auto stored = (juce::int64) state[nextIDProperty];
    return juce::jlimit ((juce::int64) 1, maxCountedItemID,
                         juce::jmax (stored <= maxCountedItemID ? stored : 0, highestIDIn (state) + 1));
}

Edit::Edit (Engine& e, juce::ValueTree s, Role r)
    : engine (e), state (prepareState (std::move (s))), role (r), nextID (firstFreeItemID (state, nextIDProperty)),
      pluginCache (*this), tempoSequence (*this, state.getChildWithName (TempoSequence::sequenceTag)), transport (*this)
{
    // Racks first: the rack instances on tracks look them up.
    for (auto child : state.getChildWithName (RackType::racksTag))
        if (child.hasType (RackType::rackTag))
            rackTypes.add (new RackType (*this, child));

    for (auto child : state)
        if (child.hasType (Track::trackTag))
            tracks.add (new AudioTrack (*this, child));

    // Runs once all the tracks exist, because a track may play into, or take its key from, one
    // that comes later in the list.
    reportBrokenLinks();
    updateTrackAudibility();
}

void Edit::reportBrokenLinks() const
{
    for (auto* t : tracks)
    {
        if (t->getOutput().getDestinationType() == TrackOutput::Destination::track
            && t->getOutput().getDestinationTrack() == nullptr)
            KALVO_LOG_WARN ("Track '%s': its output track (id %s) is missing or is itself; it plays to the master mix",
                            t->getName().toRawUTF8(), t->getOutput().getDestinationTrackID().toString().toRawUTF8());

        for (auto* p : t->pluginList)
            if (auto source = p->getSidechainSourceID(); source.isValid() && findTrackForID (source) == nullptr)
                KALVO_LOG_WARN ("Track '%s': the sidechain source of '%s' (track id %s) is missing; it has no key",
                                t->getName().toRawUTF8(), p->getName().toRawUTF8(), source.toString().toRawUTF8());
    }
}

// Playback goes first, since its graph is built from the tracks and plug-ins. Tracks go before
// rack types, the reverse of the constructor, because rack instances on tracks refer to them.
Edit::~Edit()
{
    stopTimer();
    transport.freePlaybackContext();
    tracks.clear();
    rackTypes.clear();
}

std::unique_ptr<Edit> Edit::createEmpty (Engine& engine, Role role)
{
    return std::make_unique<Edit> (engine, juce::ValueTree (editTag), role);
}

// Clears the error on entry, so createFromXml and loadFromFile, which end here, need to set it
// only when their own step fails. The root check matters because the constructor would quietly
// turn a foreign tree into an empty edit.
std::unique_ptr<Edit> Edit::createFromState (Engine& engine, const juce::ValueTree& state, juce::String& error,
                                             Role role)
{
    error.clear();

    if (! state.isValid() || ! state.hasType (editTag))
    {
        error = "Not an edit: the root element must be " + editTag.toString();
        return {};
    }

    return std::make_unique<Edit> (engine, state, role);
}

std::unique_ptr<Edit> Edit::createFromXml (Engine& engine, const juce::String& xmlText, juce::String& error, Role role)
{
    juce::String reason;
    auto xml = BoundedXml::parse (xmlText, {}, reason);

    if (xml == nullptr)
    {
        error = "The edit cannot be read: " + reason;
        return {};
    }

    return createFromState (engine, juce::ValueTree::fromXml (*xml), error, role);
}

std::unique_ptr<Edit> Edit::loadFromFile (Engine& engine, const juce::File& file, juce::String& error, Role role)
{
    if (! file.existsAsFile())
    {
        error = "Edit file not found: " + file.getFullPathName();
        return {};
    }

    juce::String reason;
    auto xml = BoundedXml::parseFile (file, {}, reason);

    if (xml == nullptr)
    {
        error = "The edit " + file.getFullPathName() + " cannot be read: " + reason;
        return {};
    }

    return createFromState (engine, juce::ValueTree::fromXml (*xml), error, role);
}

// Hands out the live tree, not a copy: a change the caller makes to it changes the edit.
juce::ValueTree Edit::getState()
{
    // This pass clears the changed flags, so a pending timer finds nothing left to do; the loop
    // after it also stores plug-ins that were not marked.
    flushChangedPluginStates();

    for (auto* p : getAllPlugins())
        p->flushPluginStateToValueTree();

    state.setProperty (nextIDProperty, nextID, nullptr);
    return state;
}

juce::String Edit::toXmlString() { return getState().toXmlString(); }

juce::String Edit::saveToFile (const juce::File& file)
{
    const auto text = toXmlString();

    if (! writeFileAtomically (file, text.toRawUTF8(), text.getNumBytesAsUTF8()))
        return "Could not write the edit to " + file.getFullPathName();

    // Reached only after a successful write, so an edit whose save failed still counts as changed.
    changedSinceSaved = false;
    return {};
}

//==============================================================================
juce::Array<AudioTrack*> Edit::getAudioTracks() const
{
    juce::Array<AudioTrack*> result;

    for (auto* t : tracks)
        result.add (t);

    return result;
}

Track* Edit::findTrackForID (EditItemID id) const
{
    for (auto* t : tracks)
        if (t->itemID == id)
            return t;

    return nullptr;
}

AudioTrack* Edit::findAudioTrackNamed (const juce::String& name) const
{
    for (auto* t : tracks)
        if (t->getName() == name)
            return t;

    return nullptr;
}

void Edit::ensureNumberOfAudioTracks (int count)
{
    while (tracks.size() < count)
        insertNewAudioTrack (-1);
}

// An index outside 0 to the track count means the end. The name comes from the new count, not the
// position: a track inserted at 0 before two others is called "Track 3".
AudioTrack* Edit::insertNewAudioTrack (int index)
{
    index = (index < 0 || index > tracks.size()) ? tracks.size() : index;

    juce::ValueTree trackState (Track::trackTag);
    // The tree also holds children that are not tracks, so the place is found through the state of
    // the track now at this index. At the end there is none, and -1 makes addChild append.
    int treeIndex = index < tracks.size() ? state.indexOf (tracks[index]->state) : -1;
    state.addChild (trackState, treeIndex, nullptr);

    auto* track = new AudioTrack (*this, trackState);
    tracks.insert (index, track);
    track->setName ("Track " + juce::String (tracks.size()));
    track->pluginList.addDefaultTrackPlugins();
    changedSinceSaved = true;
    invalidatePlaybackGraph();
    updateTrackAudibility();
    return track;
}

// Links to the track are cut while it still exists: tracks that play into it go to the master mix,
// and plug-ins keyed from it, in racks too, lose their source. A null track or one from another
// edit is not in the list and changes nothing.
void Edit::deleteTrack (Track* track)
{
    auto index = tracks.indexOf (kindCast<AudioTrack> (track));

    if (index < 0)
        return;

    auto* audioTrack = tracks[index];

    for (auto* other : tracks)
        if (other != audioTrack && other->getOutput().feedsInto (*audioTrack))
            other->getOutput().setOutputToMaster();

    for (auto* p : getAllPlugins())
        if (p->getSidechainSourceID() == audioTrack->itemID)
            p->setSidechainSourceID ({});

    // A graph may hold these plug-ins after the track is gone, so their windows are closed here
    // and do not wait for the plug-ins to be deleted.
    for (auto* p : audioTrack->pluginList.getPlugins())
        p->windowState.deleteWindow();

    state.removeChild (audioTrack->state, nullptr);
    tracks.remove (index); // plug-ins still in a graph live on through its references
    changedSinceSaved = true;
    invalidatePlaybackGraph();
    updateTrackAudibility();
}

void Edit::moveTrack (Track* track, int newIndex)
{
    auto index = tracks.indexOf (kindCast<AudioTrack> (track));

    if (index < 0)
        return;

    newIndex = juce::jlimit (0, tracks.size() - 1, newIndex);
    tracks.move (index, newIndex);

    // The list has already moved, so the track's new right-hand neighbour marks the place in the
    // tree. moveChild counts positions after the child is taken out, hence the minus one when
    // moving right. With the tempo child at 0 and tracks A, B, C at 1 to 3, moving A to index 1
    // finds C at 3 and moves A from 1 to 2, which gives B, A, C.
    auto treeIndex = state.indexOf (tracks[newIndex]->state);
    auto target = newIndex + 1 < tracks.size() ? state.indexOf (tracks[newIndex + 1]->state) : state.getNumChildren();
    state.moveChild (treeIndex, treeIndex < target ? target - 1 : target, nullptr);
    invalidatePlaybackGraph();
}

Plugin::Array Edit::getAllPlugins() const
{
    Plugin::Array result;

    for (auto* t : tracks)
        for (auto* p : t->pluginList)
            result.add (p);

    for (auto* rack : rackTypes)
        for (auto* p : rack->getPlugins())
            result.add (p);

    return result;
}

Plugin::Ptr Edit::findPluginForID (EditItemID id) const
{
    for (auto* p : getAllPlugins())
        if (p->itemID == id)
            return p;

    return {};
}

//==============================================================================
juce::ValueTree Edit::getRacksState()
{
    // The child is made on first use, so an edit that never had a rack saves no empty one.
    auto racks = state.getChildWithName (RackType::racksTag);

    if (! racks.isValid())
    {
        racks = juce::ValueTree (RackType::racksTag);
        state.appendChild (racks, nullptr);
    }

    return racks;
}

RackType::Ptr Edit::findRackType (EditItemID id) const
{
    for (auto* rack : rackTypes)
        if (rack->rackID == id)
            return rack;

    return {};
}

RackType::Ptr Edit::createRackTypeWrapping (const Plugin::Ptr& plugin, const juce::String& rackName)
{
    if (plugin == nullptr || &plugin->edit != this)
        return {};

    juce::ValueTree rackState (RackType::rackTag);
    rackState.setProperty (RackType::nameProperty, rackName, nullptr);
    getRacksState().appendChild (rackState, nullptr);

    RackType::Ptr rack (new RackType (*this, rackState));
    // The extra pin on either side is the MIDI one. A plug-in with one output still gets 1 + 2
    // output pins; one with four gets 1 + 4.
    const auto outputs = juce::jmax (2, plugin->getNumOutputChannelsGivenInputs (2));
    rack->setNumPins (1 + 2, 1 + outputs);
    rackTypes.add (rack);
    rack->addPlugin (plugin);
    changedSinceSaved = true;
    return rack;
}

void Edit::removeRackType (RackType* rack)
{
    if (rack == nullptr || ! rackTypes.contains (rack))
        return;

    // The list may hold the last reference, and the rack is still needed while it is emptied and
    // taken out of the tree and the list.
    RackType::Ptr keepAlive (rack);

    while (! rack->getPlugins().isEmpty())
        rack->removePlugin (rack->getPlugins().getLast().get());

    state.getChildWithName (RackType::racksTag).removeChild (rack->state, nullptr);
    rackTypes.removeObject (rack);
    invalidatePlaybackGraph();
}

void Edit::restartPlayback()
{
    if (transport.isPlayContextActive())
        transport.ensureContextAllocated (true);
}

EditItemID Edit::createNewItemID() { return { nextID++ }; }

void Edit::setReadingAutomation (bool shouldRead)
{
    if (readingAutomation == shouldRead)
        return;

    readingAutomation = shouldRead;

    // Without automation every parameter plays what the user set.
    if (! shouldRead)
        for (auto* plugin : getAllPlugins())
            for (auto* parameter : plugin->getAutomatableParameters())
                parameter->setAutomatedValue (parameter->getCurrentExplicitValue());

    // Marking alone would leave the rebuild to the transport's own time; the restart makes an
    // active context switch at once.
    invalidatePlaybackGraph();
    restartPlayback();
}

void Edit::invalidatePlaybackGraph()
{
    changedSinceSaved = true;
    transport.markGraphDirty();
}

// Builds the set of tracks that a solo keeps, then stores one flag per track. With a vocal soloed
// that plays through a bus, both stay audible while a drum track that plays straight to the master
// mix falls silent.
void Edit::updateTrackAudibility()
{
    bool anySolo = false;

    for (auto* t : tracks)
        anySolo = anySolo || t->isSolo();

    // A soloed track keeps the tracks it plays through, and the tracks feeding it, audible.
    std::set<const AudioTrack*> keep;

    if (anySolo)
    {
        for (auto* t : tracks)
        {
            if (! t->isSolo())
                continue;

            keep.insert (t);

            // Stops at a track already in the set, whose onward path has been or is being
            // followed. This also ends the walk when damaged routing forms a circle.
            for (auto* d = t->getOutput().getDestinationTrack(); d != nullptr && keep.insert (d).second;)
                d = d->getOutput().getDestinationTrack();
        }

        for (bool grew = true; grew;)
        {
            grew = false;

            for (auto* t : tracks)
                if (keep.count (t) == 0)
                    if (auto* d = t->getOutput().getDestinationTrack(); d != nullptr && d->isSolo())
                        grew = keep.insert (t).second || grew;
        }
    }

    // Mute wins over solo: a muted track stays silent even when it is soloed or kept for another.
    for (auto* t : tracks)
        t->getPlaybackState().audible.store (! t->isMuted() && (! anySolo || keep.count (t) != 0));
}

// A running timer is not restarted, so a knob in constant motion is still stored about every 500
// ms and does not push the flush back for as long as it moves.
void Edit::pluginChanged (Plugin&)
{
    changedSinceSaved = true;

    if (! isTimerRunning())
        startTimer (pluginFlushDelayMs);
}

void Edit::timerCallback()
{
    stopTimer();
    flushChangedPluginStates();
}

void Edit::flushPluginStateIfChanged (Plugin& p)
{
    if (p.isMarkedChanged())
    {
        p.flushPluginStateToValueTree();
        p.changedFlag = false;
    }
}

// The flag is cleared after the flush, so a plug-in that marks itself changed while writing its
// state does not cause another round.
void Edit::flushChangedPluginStates()
{
    for (auto* p : getAllPlugins())
        if (p->isMarkedChanged())
        {
            p->flushPluginStateToValueTree();
            p->changedFlag = false;
        }
}

} // namespace kalvo::engine
