#pragma once

#include "composition/transformers/Transformer.h"

#include <map>

namespace kalvo
{

/** Lengthens or shortens notes: each note-on leaves with its duration scaled and
    is ended by a note-off of its own; the source's note-off is swallowed. */
class GateLength : public Transformer
{
    KALVO_CLASS_TAG (GateLength, Transformer)
public:
    GateLength();

    /** Message thread: clamps to 0.05..4 and sets the "amount" parameter. */
    void setAmount (float newAmount);
    /** The stored "amount" (without modulation). */
    float getAmount() const;

    void receiveNoteEvent (const NoteEvent& event) override;
    void reset() override;
    juce::String getStatusText() const override;
    juce::ValueTree saveState() const override;
    void loadState (const juce::ValueTree& state) override;

protected:
    bool transform (NoteEvent&) override { return true; }

private:
    ParameterHandle amountParameter;

    float amount = 1.0f;
    // Source note-offs still to swallow, by channel and pitch, one per lengthened note-on.
    std::map<int, int> ownNoteOffs;
};

} // namespace kalvo
