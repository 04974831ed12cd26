#pragma once

#include "composition/transformers/Transformer.h"

namespace kalvo
{

/** Spreads notes over a range of MIDI channels: cycling, at random or ping-pong.
    Each note-off follows the channel its note-on was given. */
class MidiRoundRobin : public Transformer
{
    KALVO_CLASS_TAG (MidiRoundRobin, Transformer)
public:
    enum Mode
    {
        cycle = 0,
        random = 1,
        pingPong = 2
    };

    MidiRoundRobin();

    /** Message thread: any value; those other than random and ping-pong cycle. */
    void setMode (int newMode);
    /** Message thread: each clamped to 1..16, the last raised to the first. */
    void setChannelRange (int first, int last);

    int getMode() const noexcept { return mode; }
    int getFirstChannel() const noexcept { return firstChannel; }
    int getLastChannel() const noexcept { return lastChannel; }

    /** The channel for the next note-on; moves the walk on. */
    int nextChannel();

    bool usesRandomness() const override { return true; }
    void reset() override;
    juce::String getStatusText() const override;
    juce::ValueTree saveState() const override;
    void loadState (const juce::ValueTree& state) override;

protected:
    bool transform (NoteEvent& event) override;

private:
    int mode = cycle;
    int firstChannel = 1, lastChannel = 4;
    int position = 0;
    bool movingUp = true;
    SoundingNoteMap<int> channelOfNote; // output channel of each sounding note-on
};

} // namespace kalvo
