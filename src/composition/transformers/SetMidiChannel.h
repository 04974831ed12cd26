#pragma once

#include "composition/transformers/Transformer.h"

namespace kalvo
{

/** Sends every event on one MIDI channel. A note-off leaves on the channel its
    note-on was sent on, even when the channel was changed in between. */
class SetMidiChannel : public Transformer
{
    KALVO_CLASS_TAG (SetMidiChannel, Transformer)
public:
    SetMidiChannel();

    /** Message thread: clamps to 1..16. */
    void setChannel (int newChannel);
    /** The stored "channel", truncated and clamped to 1..16; modulation does not move it. */
    int getChannel() const;

    void reset() override;
    juce::String getStatusText() const override;
    juce::ValueTree saveState() const override;
    void loadState (const juce::ValueTree& state) override;

protected:
    bool transform (NoteEvent& event) override;

private:
    ParameterHandle channelParameter;

    int channel = 1;
    SoundingNoteMap<int> channelOfNote;
};

} // namespace kalvo
