#pragma once

#include "composition/modulation/ModSource.h"

namespace kalvo
{

/** Plays back, and records, a breakpoint curve over the transport's beat.

    Playing, its value is the curve at its position (linear, step or smooth
    between points); the matrix writes that value into the target of the
    source's first route. Recording, the matrix samples that target's value
    on every tick; ending the recording merges the points into the curve and
    thins it (Ramer-Douglas-Peucker, tolerance 0.02).

    Threads: the clock thread reads the curve and records under the matrix
    lock. Recording goes into storage reserved when it begins, in the order the
    points arrive: a point costs no allocation and no sort on the clock thread,
    a run of equal values is kept as its two ends, and a full store keeps what
    it has (ending the recording reports it). Curve edits are made on the
    message thread on a copy, which replaces the curve under the lock in one
    swap, so the clock never waits for a sort or a thinning.
*/
class AutomationSource : public ModSource
{
    KALVO_CLASS_TAG (AutomationSource, ModSource)
public:
    struct Breakpoint
    {
        double beat = 0.0;
        float value = 0.0f;
    };

    enum Interpolation : int
    {
        linear = 0,
        step = 1,
        smooth = 2
    };

    /** Points one recording can hold: over a minute of a knob moving at every 1 ms tick. */
    static constexpr int maxRecordedPoints = 65536;
    static constexpr float recordingTolerance = 0.02f;

    AutomationSource();
    ~AutomationSource() override;

    float getValue() const override;
    void advance (double elapsedSeconds) override;
    void reset() override { position = 0.0; }
    void syncToTransport() override { setPosition (beatPosition.get(), bpm.get()); }

    juce::ValueTree toValueTree() const override;
    void fromValueTree (const juce::ValueTree& tree) override;

    //==============================================================================
    void setPosition (double beat, double tempoBpm) noexcept;
    double getPosition() const noexcept { return position.get(); }

    // Curve edits (message thread); values are clamped to -1..1.
    void addBreakpoint (double beat, float value);
    /** Nothing for an index outside the points. */
    void setBreakpoint (int index, double beat, float value);
    void removeBreakpoint (int index);
    void clearBreakpoints();
    std::vector<Breakpoint> getBreakpoints() const;
    int getNumBreakpoints() const;

    //==============================================================================
    /** Message thread: reserves the recording store; points already there stay. */
    void beginRecording();
    /** Message thread: merges the recorded points into the curve and thins it. */
    void endRecording();
    bool isRecording() const noexcept { return recording.load(); }
    /** Clock thread, under the matrix lock (the caller holds it): a value 0..1 at a beat. */
    void recordPoint (double beat, float value) noexcept;
    /** Keeps only the points the curve's shape needs within the tolerance. */
    void simplifyBreakpoints (float tolerance);

    SourceSetting<int> interpolation { linear };

    /** The curve's value at a beat (points sorted by beat): the ends hold outside them. */
    static float valueAt (const std::vector<Breakpoint>& points, double beat, int interpolation) noexcept;

private:
    /** Replaces the curve with a sorted list, swapped in under the lock. */
    void replaceCurve (std::vector<Breakpoint> points);

    std::vector<Breakpoint> breakpoints; // sorted by beat
    std::vector<Breakpoint> recorded; // in arrival order, capacity reserved
    SourceSetting<double> position { 0.0 }, tempo { 120.0 };
    std::atomic<bool> recording { false }, recordingFull { false };

    JUCE_DECLARE_WEAK_REFERENCEABLE (AutomationSource)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AutomationSource)
};

/** The points of a curve a thinning keeps (sorted by beat first). */
std::vector<AutomationSource::Breakpoint> simplifyCurve (std::vector<AutomationSource::Breakpoint> points,
                                                         float tolerance);

} // namespace kalvo
