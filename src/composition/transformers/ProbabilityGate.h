#pragma once

#include "composition/transformers/Transformer.h"

namespace kalvo
{

/** Lets each note-on through by chance; note-offs always pass. */
class ProbabilityGate : public Transformer
{
    KALVO_CLASS_TAG (ProbabilityGate, Transformer)
public:
    ProbabilityGate();

    /** Message thread: clamps to 0..1. */
    void setProbability (float newProbability);
    /** The stored "probability" (without modulation). */
    float getProbability() const;

    bool usesRandomness() const override { return true; }
    juce::String getStatusText() const override;
    juce::ValueTree saveState() const override;
    void loadState (const juce::ValueTree& state) override;

protected:
    bool transform (NoteEvent& event) override;

private:
    ParameterHandle probabilityParameter;

    float probability = 0.5f;
};

} // namespace kalvo
