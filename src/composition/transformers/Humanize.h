#pragma once

#include "composition/transformers/Transformer.h"

namespace kalvo
{

/** Adds small random delays and velocity changes to note-ons; each note-off is
    delayed as much as its note-on, so every note keeps its length. */
class Humanize : public Transformer
{
    KALVO_CLASS_TAG (Humanize, Transformer)
public:
    Humanize();

    /** Message thread: each clamps to 0..1. */
    void setTimingAmount (float amount);
    void setVelocityAmount (float amount);
    /** The stored values (without modulation). */
    float getTimingAmount() const;
    float getVelocityAmount() const;

    bool usesRandomness() const override { return true; }
    void receiveNoteEvent (const NoteEvent& event) override;
    void reset() override;
    juce::String getStatusText() const override;
    juce::ValueTree saveState() const override;
    void loadState (const juce::ValueTree& state) override;

protected:
    bool transform (NoteEvent& event) override;

private:
    ParameterHandle timingParameter, velocityParameter;

    float timingAmount = 0.1f;
    float velocityAmount = 0.1f;
    SoundingNoteMap<double> delayOfNote; // beats
};

} // namespace kalvo
