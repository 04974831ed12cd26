#pragma once

#include "composition/modulation/ModSource.h"

namespace kalvo
{

/** Plays back, and records, a breakpoint curve over the transport's beat.

    Playing, its value is the curve at its position (linear, step or smooth
    between points); the matrix writes that value into the target of the
    source's first route. Recording, the matrix samples that target's value
    on every tick into the curve itself, kept sorted, so that a save or an undo
    snapshot during a take holds every point so far; ending the recording thins
    the curve (Ramer-Douglas-Peucker, tolerance 0.02).

    Threads: the clock thread reads the curve and records under the matrix
    lock; the message thread reads and edits it under the same lock. A recorded
    point goes in place (a run of equal values only moves its end): no
    allocation and no sort on the clock thread, because the message thread keeps
    room in the curve's store ahead of a take (keepRecordingRoom, on every idle
    tick) and grows it off the clock. Should the clock ever outrun that room,
    the curve's last point moves on with the take, so it keeps its length, and
    ending the recording reports it.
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

    /** Room kept ahead of a recording: over a minute of a knob moving at every 1 ms tick. */
    static constexpr int recordingRoomPoints = 65536;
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

    // Curve edits (message thread, under the matrix lock); values are clamped to -1..1.
    void addBreakpoint (double beat, float value);
    /** Nothing for an index outside the points. */
    void setBreakpoint (int index, double beat, float value);
    void removeBreakpoint (int index);
    void clearBreakpoints();
    /** A copy of the curve, taken under the matrix lock (a take may be adding to it). */
    std::vector<Breakpoint> getBreakpoints() const;
    int getNumBreakpoints() const;

    //==============================================================================
    /** Message thread: makes room for the take; points already there stay. */
    void beginRecording();
    /** Message thread: ends the take and thins the curve. */
    void endRecording();
    bool isRecording() const noexcept { return recording.load(); }
    /** Clock thread, under the matrix lock (the caller holds it): a value 0..1 at a beat, into the curve. */
    void recordPoint (double beat, float value) noexcept;
    /** Message thread, while recording: grows the curve's store when less than half
        of recordingRoomPoints is left, so that the clock never runs out of room. */
    void keepRecordingRoom();
    /** Keeps only the points the curve's shape needs within the tolerance. */
    void simplifyBreakpoints (float tolerance);

    SourceSetting<int> interpolation { linear };

    /** The curve's value at a beat (points sorted by beat): the ends hold outside them. */
    static float valueAt (const std::vector<Breakpoint>& points, double beat, int interpolation) noexcept;

private:
    /** Replaces the curve with a sorted list, swapped in under the lock. */
    void replaceCurve (std::vector<Breakpoint> points);
    /** Message thread: grows the store, outside the lock, until it has room for that many more points. */
    void makeRoom (size_t points);
    /** Under the lock: after every point at or before its beat. */
    void insertSorted (Breakpoint point);

    std::vector<Breakpoint> breakpoints; // sorted by beat; its capacity changes only on the message thread
    SourceSetting<double> position { 0.0 }, tempo { 120.0 };
    std::atomic<bool> recording { false };
    std::atomic<int> mergedPoints { 0 }; // recorded points the store had no room for

    JUCE_DECLARE_WEAK_REFERENCEABLE (AutomationSource)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AutomationSource)
};

/** The points of a curve a thinning keeps (sorted by beat first). */
std::vector<AutomationSource::Breakpoint> simplifyCurve (std::vector<AutomationSource::Breakpoint> points,
                                                         float tolerance);

} // namespace kalvo
