#pragma once

#include "composition/clock/ClockLane.h"
#include "engine/TempoSequence.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace kalvo
{

class CompositionNode;

/** Drives the note-producing nodes while the transport plays.

    A 1 ms high-resolution timer (the clock thread) measures the time since its
    last callback on a monotonic millisecond source, cuts it into steps of at
    most 8 ms and, for each step, moves the beat position at the current tempo,
    calls onTick, advances the nodes lane by lane at each lane's ratio and calls
    onAfterTick. A callback catches up at most maxCatchUpMs; a longer gap (a
    stalled thread) is dropped rather than replayed in a burst.

    Every step knows the times it spans on its time source, so a node can say
    exactly at which beat an event falls due (CompositionNode::dueBeatBeforeStepEnd)
    and the project can turn that beat into a time (getMillisecondsAtBeat): a note
    keeps the time it is due, whenever in the step it was found.

    The lane lock is the project's graph lock (re-entrant). A step holds the tick
    lock throughout and takes the lane lock for each node advance and around the
    two handlers, so a message-thread edit waits at most for one of them. Do not
    hold the lane lock while calling stop().
*/
class PolyrhythmClock : private juce::HighResolutionTimer
{
public:
    /** Milliseconds from a monotonic source. */
    using MillisecondSource = std::function<juce::int64()>;

    enum class TimerMode
    {
        highResolutionThread, // start() runs the 1 ms timer thread
        manual // nothing runs by itself: the owner calls hiResTimerCallback()
    };

    static constexpr int maxStepMs = 8;
    static constexpr int maxCatchUpMs = 100;
    static constexpr int timerPeriodMs = 1;
    static constexpr double minBpm = 20.0, maxBpm = 999.0;

    /** Lane 0 ("Master", 1/1) exists from the start. The tempo is taken unclamped. */
    explicit PolyrhythmClock (double initialBpm = 120.0);
    PolyrhythmClock (double initialBpm, MillisecondSource timeSource, TimerMode mode);
    ~PolyrhythmClock() override;

    //==============================================================================
    // Lanes: message thread, under the lane lock.
    /** Appends a lane; its index. Ratio parts below 1 are taken as 1. */
    int addLane (const juce::String& name, int ratioNum, int ratioDen, double startPhase);
    /** Takes the node off its lane and puts it on the given one (writing the lane's
        ratio into the node); with an invalid index the node ends up on no lane. */
    void assignNodeToLane (CompositionNode* node, int laneIndex);
    void removeNode (CompositionNode* node);
    void clearLaneNodes();

    int getNumLanes() const;
    /** A copy of a lane (empty lane for an invalid index). */
    ClockLane getLane (int laneIndex) const;

    //==============================================================================
    // Transport
    /** Clamps to 20..999 and returns the stored tempo; a NaN keeps the tempo. Any thread. */
    double setBpm (double newBpm);
    void start();
    /** Sets the position (negative for a count-in), resets the lane phases, starts. */
    void startFrom (double beat);
    /** Waits for a callback in progress; never call it holding the lane lock. */
    void stop();
    void resetPosition();
    void setPosition (double beat);
    /** Shifts position and phases now (under the lane lock). */
    void nudge (double beats);
    /** Adds to the shift applied at the next step; the new total. Any thread. */
    double addPendingNudge (double beats);

    bool isRunning() const noexcept { return running.load(); }
    double getBpm() const noexcept { return bpm.load(); }
    double getPosition() const noexcept { return position.load(); }
    double getElapsedSeconds() const noexcept { return elapsedSeconds.load(); }

    /** The graph lock. */
    juce::CriticalSection& getLaneLock() noexcept { return laneLock; }

    /** The timer's callback; in manual mode the owner (a test) calls it. */
    void hiResTimerCallback() override;

    /** While set, start() runs no timer thread even in thread mode: the owner moves the
        clock with advanceTo (an offline render of a live project). Message thread,
        while the clock is stopped. */
    void setDrivenByOwner (bool shouldBeDriven) noexcept { drivenByOwner.store (shouldBeDriven); }
    bool isDrivenByOwner() const noexcept { return drivenByOwner.load(); }

    /** Manual mode (offline renders): runs the clock up to a beat along a tempo map, in
        steps of at most timerPeriodMs, taking each step's tempo from the map. */
    void advanceTo (double beat, const engine::TempoSequence::Map& tempo);

    /** Under the graph lock (the clock thread inside a step): the time on the time
        source at which a beat falls, on the time line of the last step. */
    double getMillisecondsAtBeat (double beat) const noexcept;

    //==============================================================================
    std::atomic<double> bpm;
    std::atomic<double> position { 0.0 };
    std::atomic<double> elapsedSeconds { 0.0 }; // counted only while position >= 0
    std::atomic<double> endPosition { -1.0 }; // 0 or below: no end
    std::atomic<bool> running { false };
    std::atomic<int> beatsPerBar { 4 }; // read by the tick handler on every step

    /** Clock thread, under both locks: (new beat position, seconds of the step). */
    std::function<void (double, double)> onTick;
    /** Clock thread, under both locks, after the nodes of a step advanced. */
    std::function<void (double)> onAfterTick;

private:
    struct TickWork
    {
        std::shared_ptr<ClockStepList> nodes;
        double beats = 0.0;
        double laneRatio = 1.0;
    };

    /** One step of deltaBeats that ends at stepEndMs on the time source. */
    void processTick (double deltaBeats, double deltaSeconds, double stepEndMs);
    /** Advances the nodes of tickWork that want steps, each under the lane lock,
        while the lanes are still those of the given revision. */
    void advanceStepNodes (juce::uint64 revision, double stepEndBeat);
    /** Caller holds the lane lock. */
    void advanceLanePhases (double beats);
    void resetLanePhases();
    void startRunning();
    void postEndOfPlaybackStop();
    static void rebuildSnapshot (ClockLane& lane);
    bool removeFromLanes (CompositionNode* node);

    MillisecondSource timeSource;
    const TimerMode timerMode;
    std::atomic<bool> drivenByOwner { false };

    std::vector<ClockLane> lanes;
    juce::uint64 laneRevision = 0;
    juce::CriticalSection laneLock, tickLock;
    std::vector<TickWork> tickWork;

    // The last step's time line, under the lane lock.
    double timelineBeat = 0.0, timelineMs = 0.0, timelineMsPerBeat = 500.0;

    std::atomic<double> pendingNudge { 0.0 };
    std::atomic<juce::int64> lastTickMs { 0 };
    std::atomic<juce::uint32> runGeneration { 0 };
    std::atomic<bool> endStopPosted { false };
    std::shared_ptr<std::atomic<bool>> aliveFlag = std::make_shared<std::atomic<bool>> (true);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PolyrhythmClock)
};

} // namespace kalvo
