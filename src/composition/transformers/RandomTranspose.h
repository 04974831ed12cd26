#pragma once

#include "composition/transformers/Transformer.h"

namespace kalvo
{

/** Shifts each note-on by a random number of semitones in a range; note-offs
    follow their note-ons. */
class RandomTranspose : public Transformer
{
    KALVO_CLASS_TAG (RandomTranspose, Transformer)
public:
    RandomTranspose();

    /** Message thread: each clamps to -24..24; the bounds may cross. */
    void setMinSemitones (int semitones);
    void setMaxSemitones (int semitones);
    /** Stored values truncated to integers (without modulation). */
    int getMinSemitones() const;
    int getMaxSemitones() const;

    bool usesRandomness() const override { return true; }
    bool remapsPitch() const override { return true; }
    juce::String getStatusText() const override;
    juce::ValueTree saveState() const override;
    void loadState (const juce::ValueTree& state) override;

protected:
    bool transform (NoteEvent& event) override;

private:
    ParameterHandle minSemiParameter, maxSemiParameter;

    int minSemitones = -12;
    int maxSemitones = 12;
};

} // namespace kalvo
