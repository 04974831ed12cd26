#pragma once

#include "composition/transformers/Transformer.h"

namespace kalvo
{

/** Spreads the note-ons that arrive within one clock tick into a strum; each
    note-off is delayed by its note-on's offset. */
class Strum : public Transformer
{
    KALVO_CLASS_TAG (Strum, Transformer)
public:
    enum Direction
    {
        strumUp = 0,
        strumDown = 1,
        strumRandom = 2
    };

    Strum();

    /** Message thread: beats between successive notes, clamped to 0..1. */
    void setSpread (double beats);
    /** Message thread: 0 up, 1 down, 2 random; other values keep the arrival order. */
    void setDirection (int newDirection);

    /** The stored "spread" (without modulation). */
    double getSpread() const;
    int getDirection() const noexcept { return direction; }

    bool usesRandomness() const override { return true; }
    void receiveNoteEvent (const NoteEvent& event) override;
    void advance (double beats) override;
    void reset() override;
    juce::String getStatusText() const override;
    juce::ValueTree saveState() const override;
    void loadState (const juce::ValueTree& state) override;

protected:
    bool transform (NoteEvent&) override { return true; }

private:
    ParameterHandle spreadParameter;

    double spread = 0.03;
    int direction = strumUp;
    std::vector<NoteEvent> chordBuffer;
    SoundingNoteMap<double> offsetOfNote; // beats
};

} // namespace kalvo
