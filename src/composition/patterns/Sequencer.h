#pragma once

#include "composition/nodes/CompositionNode.h"

#include <array>
#include <atomic>

namespace kalvo
{

/** Plays another node's states in order: each time the target finishes a loop
    the sequencer moves to its next step, whose state the project then sets on
    the target. Produces no notes; its one output is a control connection. */
class Sequencer : public CompositionNode
{
    KALVO_CLASS_TAG (Sequencer, CompositionNode)
public:
    enum EndMode
    {
        loop = 0,
        holdLast = 1,
        jumpToStep = 2
    };

    static constexpr int numSteps = 32;
    static constexpr int emptyStep = -1;

    Sequencer();

    /** The step's state index, or -1 when empty or the index is outside 0..31. */
    int getStep (int index) const;
    /** Message thread: stores the state index clamped to -1..15; other indices are ignored. */
    void setStep (int index, int stateIndex);
    /** Message thread: every step empty, position 0, playing again. */
    void clearSteps();
    /** False only for a non-empty step whose state the target does not have. */
    bool isStepValid (int index) const;
    /** The run of non-empty steps from step 0 up to the first empty one. */
    int getSequenceLength() const;

    /** Clock thread, inside the target's loop-end callback: moves to the next step. */
    void advanceStep();

    const juce::Uuid& getTargetNodeId() const noexcept { return targetNodeId; }

    void advance (double) override {}
    bool wantsClockSteps() const noexcept override { return false; }
    void reset() override;
    juce::ValueTree saveState() const override;
    void loadState (const juce::ValueTree& state) override;

    // Read and written by the project, the editor and the canvas under the graph lock,
    // except the two atomics: the clock thread moves the position that the editor and
    // the canvas show each frame, and reads the target's state count that the editor
    // refreshes.
    std::atomic<int> position { 0 };
    int endMode = loop;
    int jumpTarget = 0;
    juce::Uuid targetNodeId = juce::Uuid::null();
    bool stopped = false;
    std::atomic<int> targetStateCount { 0 };

private:
    std::array<int, numSteps> steps;
};

} // namespace kalvo
