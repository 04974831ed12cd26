/*
 * Binds a track's name and switches to properties of its value tree, with cached members as views
 * of it. The switch setters write through these views and then tell the edit what must follow:
 * mute and solo need only new audibility, while processing invalidates the playback graph. Setting
 * a switch to its current value does neither.
 */
#include "engine/Track.h"

#include "engine/Edit.h"

namespace kalvo::engine
{

const juce::Identifier Track::trackTag ("TRACK");
const juce::Identifier Track::idProperty ("id");
const juce::Identifier Track::nameProperty ("name");
const juce::Identifier Track::muteProperty ("mute");
const juce::Identifier Track::soloProperty ("solo");
const juce::Identifier Track::processingProperty ("processing");

// Writes a new id back into the tree when it has no valid one, so the track keeps the same id when
// it is built from that tree again.
static EditItemID ensureItemID (Edit& edit, juce::ValueTree& state)
{
    auto id = EditItemID::fromVar (state[Track::idProperty]);

    if (! id.isValid())
    {
        id = edit.createNewItemID();
        state.setProperty (Track::idProperty, id.toString(), nullptr);
    }

    return id;
}

// itemID is initialised from state, so state must stay declared before it in the class.
Track::Track (Edit& e, const juce::ValueTree& v) : edit (e), state (v), itemID (ensureItemID (e, state))
{
    name.referTo (state, nameProperty, nullptr);
    muted.referTo (state, muteProperty, nullptr, false);
    solo.referTo (state, soloProperty, nullptr, false);
    processing.referTo (state, processingProperty, nullptr, true);
}

// A 70-character name loses its last 6 characters.
void Track::setName (const juce::String& newName) { name = newName.substring (0, maxNameLength); }

void Track::setMute (bool shouldMute)
{
    if (muted.get() != shouldMute)
    {
        muted = shouldMute;
        edit.updateTrackAudibility();
    }
}

void Track::setSolo (bool shouldSolo)
{
    if (solo.get() != shouldSolo)
    {
        solo = shouldSolo;
        edit.updateTrackAudibility();
    }
}

void Track::setProcessing (bool shouldProcess)
{
    if (processing.get() != shouldProcess)
    {
        processing = shouldProcess;
        edit.invalidatePlaybackGraph();
    }
}

} // namespace kalvo::engine
