#pragma once

#include "composition/transformers/Transformer.h"

namespace kalvo
{

/** Re-triggers the held note on the hits of a Euclidean pattern; the incoming
    events themselves never pass. */
class EuclideanRhythm : public Transformer
{
    KALVO_CLASS_TAG (EuclideanRhythm, Transformer)
public:
    static constexpr int maxSteps = 32;
    static constexpr double minStepLength = 1.0 / 64.0;

    EuclideanRhythm();

    /** Message thread: steps 0..32, hits 0..steps, rotation 0..steps-1; rebuilds the pattern. */
    void setPatternShape (int numSteps, int numHits, int rotationSteps);
    /** Message thread: each stores its own value alone and rebuilds the pattern, so that
        lowering the steps and raising them again keeps the hits and the rotation (the
        pattern fills every step while hits exceed them and rotates modulo the steps).
        Steps 0..32, hits 0..steps, rotation 0 or more. */
    void setSteps (int numSteps);
    void setHits (int numHits);
    void setRotation (int rotationSteps);
    /** Message thread: beats per step, at least 1/64. */
    void setStepLength (double beats);

    int getSteps() const noexcept { return steps; }
    int getHits() const noexcept { return hits; }
    int getRotation() const noexcept { return rotation; }
    double getStepLength() const noexcept { return stepLength; }

    /** One entry per step, true for a hit; clock thread or under the graph lock. */
    const std::vector<bool>& getPattern() const noexcept { return pattern; }
    /** A copy of the pattern taken under the graph lock, for the canvas. */
    std::vector<bool> copyPattern() const;
    /** The current step, read under the graph lock, for the canvas and the editor. */
    std::int64_t getStepIndex() const;

    /** Recomputes the pattern from steps, hits and rotation (Bjorklund's algorithm). */
    void rebuildPattern();

    /** The Euclidean distribution of hits over steps, rotated left. */
    static std::vector<bool> makePattern (int steps, int hits, int rotation);

    void advance (double beats) override;
    void reset() override;
    juce::String getStatusText() const override;
    juce::ValueTree saveState() const override;
    void loadState (const juce::ValueTree& state) override;

protected:
    bool transform (NoteEvent& event) override;

private:
    int steps = 8;
    int hits = 3;
    int rotation = 0;
    double stepLength = 0.5;
    std::vector<bool> pattern;
    std::int64_t stepIndex = 0;
    double phase = 0.0;
    Note heldNote;
    bool noteHeld = false;
};

} // namespace kalvo
