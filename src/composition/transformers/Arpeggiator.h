#pragma once

#include "composition/transformers/Transformer.h"

#include <atomic>

namespace kalvo
{

/** Swallows the notes it receives and plays the held pitches one after another
    at a fixed rate, in one of six orders, over one or more octaves. */
class Arpeggiator : public Transformer
{
    KALVO_CLASS_TAG (Arpeggiator, Transformer)
public:
    enum Pattern
    {
        up = 0,
        down = 1,
        upDown = 2,
        downUp = 3,
        randomOrder = 4,
        arrivalOrder = 5
    };

    static constexpr int maxOctaveRange = 10;

    Arpeggiator();

    // Message thread; each takes the graph lock and rebuilds the sequence.
    void setPattern (int newPattern);
    /** Raised to 0.0625 beat, capped at 2 by the parameter. */
    void setRate (double beatsPerStep);
    /** Clamped to 0..10; 0 silences the node. */
    void setOctaveRange (int octaves);
    void setGateLength (float fractionOfStep);

    int getPattern() const noexcept { return pattern; }
    /** The stored "rate" (without modulation). */
    double getRate() const;
    int getOctaveRange() const noexcept { return octaveRange; }
    float getGateLength() const noexcept { return gateLength; }

    /** The pitches of one pass; clock thread or under the graph lock. */
    const std::vector<int>& getSequence() const noexcept { return sequence; }
    /** A copy of the sequence taken under the graph lock, for the canvas. */
    std::vector<int> copySequence() const;
    /** The position in the sequence, read under the graph lock, for the canvas. */
    std::int64_t getStepIndex() const;

    void rebuildSequence();

    bool usesRandomness() const override { return true; }
    void advance (double beats) override;
    void reset() override;
    juce::String getStatusText() const override;
    juce::ValueTree saveState() const override;
    void loadState (const juce::ValueTree& state) override;

protected:
    bool transform (NoteEvent& event) override;

private:
    ParameterHandle rateParameter;

    void playStep (double rate, double dueBeat);

    int pattern = up;
    double rate = 0.25;
    int octaveRange = 1;
    float gateLength = 0.8f;

    std::vector<int> heldNotes; // arrival order, each pitch once
    std::vector<int> sequence;
    std::int64_t stepIndex = 0;
    double phase = 0.0;
};

} // namespace kalvo
