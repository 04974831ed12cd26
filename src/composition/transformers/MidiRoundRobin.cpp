/*
 * Gives each note-on a channel from a range and sends its note-off to the same one. transform asks
 * nextChannel for the channel and records it in channelOfNote; position and movingUp carry the
 * walk from one note to the next. The walk is not saved, and reset returns it to the first
 * channel.
 */
#include "composition/transformers/MidiRoundRobin.h"

#include "base/SavedValues.h"

namespace kalvo
{

namespace
{
int clampChannel (int channel) noexcept { return juce::jlimit (1, 16, channel); }
}

MidiRoundRobin::MidiRoundRobin() : Transformer ("MIDI Round Robin") {}

void MidiRoundRobin::setMode (int newMode)
{
    const ScopedGraphLock lock (*this);
    mode = newMode;
}

void MidiRoundRobin::setChannelRange (int first, int last)
{
    const ScopedGraphLock lock (*this);
    firstChannel = clampChannel (first);
    // A reversed range shrinks to one channel: 10 and 3 become 10 and 10.
    lastChannel = std::max (firstChannel, clampChannel (last));
}

int MidiRoundRobin::nextChannel()
{
    const int span = lastChannel - firstChannel;
    if (span <= 0)
        return firstChannel;

    // The span is one less than the number of channels, so 1 is added to include the last. A
    // random pick leaves position alone.
    if (mode == random)
        return firstChannel + (int) nextRandomIndex ((std::uint64_t) span + 1);

    // position may lie beyond a range that was narrowed since the last note; it is then held to
    // the last channel.
    const int channel = firstChannel + juce::jlimit (0, span, position);

    // The ends are not repeated: channels 1 to 4 give 1, 2, 3, 4, 3, 2, 1, 2.
    if (mode == pingPong)
    {
        if (movingUp)
        {
            if (++position >= span)
            {
                position = span;
                movingUp = false;
            }
        }
        else if (--position <= 0)
        {
            position = 0;
            movingUp = true;
        }
    }
    else
    {
        position = (position + 1) % (span + 1);
    }

    return channel;
}

bool MidiRoundRobin::transform (NoteEvent& event)
{
    // Taken before the channel is rewritten, because the note-off arrives with the source's
    // channel. A note-off without a record keeps that channel.
    const int key = SoundingNoteMap<int>::keyOf (event.note);

    if (event.isNoteOn)
    {
        event.note.channel = nextChannel();
        channelOfNote.push (key, event.note.channel);
    }
    else if (auto channel = channelOfNote.take (key))
    {
        event.note.channel = *channel;
    }

    return true;
}

void MidiRoundRobin::reset()
{
    Transformer::reset();
    position = 0;
    movingUp = true;
    channelOfNote.clear();
}

juce::String MidiRoundRobin::getStatusText() const
{
    const char* modeName = mode == random ? "Rnd" : (mode == pingPong ? "Png" : "Cyc");
    return "Ch " + juce::String (firstChannel) + "-" + juce::String (lastChannel) + " " + modeName;
}

juce::ValueTree MidiRoundRobin::saveState() const
{
    const ScopedGraphLock lock (*this);
    auto tree = Transformer::saveState();
    tree.setProperty ("mode", mode, nullptr);
    tree.setProperty ("firstChannel", firstChannel, nullptr);
    tree.setProperty ("lastChannel", lastChannel, nullptr);
    return tree;
}

void MidiRoundRobin::loadState (const juce::ValueTree& state)
{
    const ScopedGraphLock lock (*this);
    Transformer::loadState (state);
    mode = SavedValues::readInt (state, "mode", (int) cycle);
    setChannelRange (SavedValues::readInt (state, "firstChannel", 1), SavedValues::readInt (state, "lastChannel", 4));
}

} // namespace kalvo
