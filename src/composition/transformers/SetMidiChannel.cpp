/*
 * Rewrites the channel of every event it handles and remembers, for each sounding note, which
 * channel its note-on went out on. The memory is filed under the incoming note, and the matching
 * note-off takes its entry out again. Note-offs without an entry use the current channel.
 */
#include "composition/transformers/SetMidiChannel.h"

#include "base/SavedValues.h"

namespace kalvo
{

SetMidiChannel::SetMidiChannel() : Transformer ("Set MIDI Channel")
{
    channelParameter = addParameter ("channel", "Channel", 1.0f, 16.0f, 1.0f);
}

void SetMidiChannel::setChannel (int newChannel)
{
    const ScopedGraphLock lock (*this);
    storeValue (channelParameter, channel, juce::jlimit (1, 16, newChannel));
}

int SetMidiChannel::getChannel() const
{
    return juce::jlimit (1, 16, (int) storedValue (channelParameter, (float) channel));
}

bool SetMidiChannel::transform (NoteEvent& event)
{
    // The key has to be taken before the channel is overwritten, because the channel is part of
    // it. Otherwise the note-off, which arrives on the original channel, would not find its entry.
    const int key = SoundingNoteMap<int>::keyOf (event.note);

    if (event.isNoteOn)
    {
        event.note.channel = getChannel();
        channelOfNote.push (key, event.note.channel);
    }
    else
    {
        // A note-on sent on channel 3 gets its note-off on 3 even if the setting is 5 by now.
        event.note.channel = channelOfNote.take (key).value_or (getChannel());
    }
    return true;
}

void SetMidiChannel::reset()
{
    Transformer::reset();
    // Cleared after the base reset; a note-off that arrives later falls back to the current
    // channel.
    channelOfNote.clear();
}

juce::String SetMidiChannel::getStatusText() const { return "Ch " + juce::String (getChannel()); }

juce::ValueTree SetMidiChannel::saveState() const
{
    const ScopedGraphLock lock (*this);
    auto tree = Transformer::saveState();
    tree.setProperty ("channel", getChannel(), nullptr);
    return tree;
}

void SetMidiChannel::loadState (const juce::ValueTree& state)
{
    const ScopedGraphLock lock (*this);
    Transformer::loadState (state);
    setChannel (SavedValues::readInt (state, "channel", 1));
}

} // namespace kalvo
