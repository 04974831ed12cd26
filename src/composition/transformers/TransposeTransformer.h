#pragma once

#include "composition/transformers/Transformer.h"

namespace kalvo
{

/** Shifts every note by a number of semitones, within 0..127. */
class TransposeTransformer : public Transformer
{
    KALVO_CLASS_TAG (TransposeTransformer, Transformer)
public:
    TransposeTransformer();

    /** Message thread: clamps to -48..48. */
    void setSemitones (int newSemitones);
    /** The stored "semitones" truncated to an integer (without modulation). */
    int getSemitones() const;

    bool remapsPitch() const override { return true; }
    juce::String getStatusText() const override;
    juce::ValueTree saveState() const override;
    void loadState (const juce::ValueTree& state) override;

protected:
    bool transform (NoteEvent& event) override;

private:
    ParameterHandle semitonesParameter;

    int semitones = 0;
};

} // namespace kalvo
