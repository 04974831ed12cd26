/*
 * Tests note-ons against a pitch and velocity window that the setters and loadState change under
 * the graph lock. No record of rejected notes is kept.
 */
#include "composition/transformers/NoteFilter.h"

#include "base/SavedValues.h"

namespace kalvo
{

NoteFilter::NoteFilter() : Transformer ("Note Filter") {}

void NoteFilter::setPitchRange (int lowest, int highest)
{
    const ScopedGraphLock lock (*this);
    // The bounds are stored as given, neither clamped nor swapped; with lowest above highest no
    // note-on passes.
    minPitch = lowest;
    maxPitch = highest;
}

void NoteFilter::setVelocityRange (float lowest, float highest)
{
    const ScopedGraphLock lock (*this);
    minVelocity = lowest;
    maxVelocity = highest;
}

bool NoteFilter::transform (NoteEvent& event)
{
    // Note-offs are not tested, so a note that is already sounding can still end after the window
    // has moved away from it.
    if (! event.isNoteOn)
        return true;

    const auto& note = event.note;
    // Both ends are inclusive: with 60 to 72, pitch 72 passes and 73 does not.
    return minPitch <= note.pitch && note.pitch <= maxPitch && minVelocity <= note.velocity
           && note.velocity <= maxVelocity;
}

juce::String NoteFilter::getStatusText() const { return juce::String (minPitch) + "-" + juce::String (maxPitch); }

juce::ValueTree NoteFilter::saveState() const
{
    const ScopedGraphLock lock (*this);
    auto tree = Transformer::saveState();
    tree.setProperty ("minPitch", minPitch, nullptr);
    tree.setProperty ("maxPitch", maxPitch, nullptr);
    tree.setProperty ("minVelocity", (double) minVelocity, nullptr);
    tree.setProperty ("maxVelocity", (double) maxVelocity, nullptr);
    return tree;
}

void NoteFilter::loadState (const juce::ValueTree& state)
{
    const ScopedGraphLock lock (*this);
    Transformer::loadState (state);
    // Missing properties fall back to the fully open window.
    minPitch = SavedValues::readInt (state, "minPitch", 0);
    maxPitch = SavedValues::readInt (state, "maxPitch", 127);
    minVelocity = (float) (double) state.getProperty ("minVelocity", 0.0);
    maxVelocity = (float) (double) state.getProperty ("maxVelocity", 1.0);
}

} // namespace kalvo
