#include "composition/clock/PolyrhythmClock.h"

#include "base/CachePrefetch.h"

#include "composition/nodes/ClockDemand.h"
#include "composition/nodes/CompositionNode.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace kalvo
{

namespace
{
constexpr size_t reservedLanes = 16;
// From this many nodes on a lane on, a step prefetches the nodes ahead of the one it advances;
// a smaller lane stays in a core's cache, where the prefetch only costs.
constexpr size_t prefetchFromLaneNodes = 384;

juce::int64 monotonicMilliseconds()
{
    using namespace std::chrono;
    return (juce::int64) duration_cast<milliseconds> (steady_clock::now().time_since_epoch()).count();
}

double wrapPhase (double a) noexcept { return a - std::floor (a); }

double secondsAtBeat (double beat, double bpm) noexcept { return bpm > 0.0 ? std::max (beat, 0.0) * 60.0 / bpm : 0.0; }

// Hundreds of nodes do not fit the cache together, and a node's advance follows pointers the
// hardware cannot guess: the nodes ahead are asked for in stages, the line of a node three
// ahead first, its members when it is two ahead, what they point at just before its turn.
void prefetchNodesAhead (const ClockStepList& list) noexcept
{
    if (auto* third = list.peek (3))
        cacheprefetch::prefetchLine (third);

    if (auto* second = list.peek (2))
        second->prefetchForClockStep (CompositionNode::ClockPrefetch::members);

    if (auto* first = list.peek (1))
        first->prefetchForClockStep (CompositionNode::ClockPrefetch::referenced);
}
}

PolyrhythmClock::PolyrhythmClock (double initialBpm)
    : PolyrhythmClock (initialBpm, monotonicMilliseconds, TimerMode::highResolutionThread)
{
}

PolyrhythmClock::PolyrhythmClock (double initialBpm, MillisecondSource source, TimerMode mode)
    : bpm (initialBpm), timeSource (source ? std::move (source) : MillisecondSource (monotonicMilliseconds)),
      timerMode (mode)
{
    tickWork.reserve (reservedLanes);
    lanes.reserve (reservedLanes);
    addLane ("Master", 1, 1, 0.0);
}

PolyrhythmClock::~PolyrhythmClock()
{
    aliveFlag->store (false);
    stopTimer();
}

//==============================================================================
int PolyrhythmClock::addLane (const juce::String& name, int ratioNum, int ratioDen, double startPhase)
{
    const juce::ScopedLock sl (laneLock);

    ClockLane lane;
    lane.name = name;
    // A zero or negative part would make the lane's beats infinite or backwards.
    lane.ratioNum = std::max (1, ratioNum);
    lane.ratioDen = std::max (1, ratioDen);
    lane.startPhase = startPhase;
    lane.phase = startPhase;
    lanes.push_back (std::move (lane));
    ++laneRevision;
    return (int) lanes.size() - 1;
}

void PolyrhythmClock::rebuildSnapshot (ClockLane& lane)
{
    lane.snapshot->releaseParkedNodes();
    lane.snapshot = std::make_shared<ClockStepList> (lane.nodes);
}

bool PolyrhythmClock::removeFromLanes (CompositionNode* node)
{
    for (auto& lane : lanes)
    {
        auto it = std::find (lane.nodes.begin(), lane.nodes.end(), node);

        if (it != lane.nodes.end())
        {
            lane.nodes.erase (it);
            rebuildSnapshot (lane);
            return true;
        }
    }

    return false;
}

void PolyrhythmClock::assignNodeToLane (CompositionNode* node, int laneIndex)
{
    if (node == nullptr)
        return;

    const juce::ScopedLock sl (laneLock);
    removeFromLanes (node);

    if (laneIndex < 0 || laneIndex >= (int) lanes.size())
        return;

    auto& lane = lanes[(size_t) laneIndex];
    lane.nodes.push_back (node);
    rebuildSnapshot (lane);
    node->ratioNum = lane.ratioNum;
    node->ratioDen = lane.ratioDen;
}

void PolyrhythmClock::removeNode (CompositionNode* node)
{
    const juce::ScopedLock sl (laneLock);
    removeFromLanes (node);
}

void PolyrhythmClock::clearLaneNodes()
{
    const juce::ScopedLock sl (laneLock);

    for (auto& lane : lanes)
    {
        lane.nodes.clear();
        rebuildSnapshot (lane);
    }
}

int PolyrhythmClock::getNumLanes() const
{
    const juce::ScopedLock sl (laneLock);
    return (int) lanes.size();
}

ClockLane PolyrhythmClock::getLane (int laneIndex) const
{
    const juce::ScopedLock sl (laneLock);

    if (laneIndex < 0 || laneIndex >= (int) lanes.size())
        return {};

    return lanes[(size_t) laneIndex];
}

//==============================================================================
double PolyrhythmClock::setBpm (double newBpm)
{
    if (std::isnan (newBpm))
        return bpm.load();

    const auto clamped = juce::jlimit (minBpm, maxBpm, newBpm);
    bpm.store (clamped);
    return clamped;
}

void PolyrhythmClock::start()
{
    auto expected = false;

    if (! running.compare_exchange_strong (expected, true))
        return;

    startRunning();
}

void PolyrhythmClock::startRunning()
{
    ++runGeneration;
    endStopPosted.store (false);
    lastTickMs.store (timeSource());

    if (timerMode == TimerMode::highResolutionThread && ! drivenByOwner.load())
        startTimer (timerPeriodMs);
}

void PolyrhythmClock::startFrom (double beat)
{
    {
        const juce::ScopedLock sl (laneLock);
        position.store (beat);
        elapsedSeconds.store (secondsAtBeat (beat, bpm.load()));
        resetLanePhases();
    }

    start();
}

void PolyrhythmClock::stop()
{
    running.store (false);
    stopTimer();
}

void PolyrhythmClock::resetLanePhases()
{
    for (auto& lane : lanes)
        lane.phase = lane.startPhase;
}

void PolyrhythmClock::resetPosition()
{
    const juce::ScopedLock sl (laneLock);
    position.store (0.0);
    elapsedSeconds.store (0.0);
    resetLanePhases();
}

void PolyrhythmClock::setPosition (double beat)
{
    const juce::ScopedLock sl (laneLock);
    position.store (beat);

    const auto b = std::max (beat, 0.0);
    elapsedSeconds.store (secondsAtBeat (b, bpm.load()));

    for (auto& lane : lanes)
        lane.phase = wrapPhase (lane.getRatio() * b + lane.startPhase);
}

void PolyrhythmClock::nudge (double beats)
{
    if (beats == 0.0)
        return;

    const juce::ScopedLock sl (laneLock);
    advanceLanePhases (beats);
}

double PolyrhythmClock::addPendingNudge (double beats)
{
    if (beats == 0.0 || std::isnan (beats))
        return 0.0;

    auto current = pendingNudge.load();

    while (! pendingNudge.compare_exchange_weak (current, current + beats))
    {
    }

    return current + beats;
}

void PolyrhythmClock::advanceLanePhases (double beats)
{
    position.store (position.load() + beats);

    for (auto& lane : lanes)
        lane.phase = wrapPhase (lane.getRatio() * beats + lane.phase);
}

//==============================================================================
void PolyrhythmClock::hiResTimerCallback()
{
    if (! running.load())
        return;

    // A source that steps back is waited out, not replayed.
    const auto now = timeSource();
    auto elapsedMs = now - lastTickMs.load();

    if (elapsedMs <= 0)
        return;

    lastTickMs.store (now);

    // A stalled thread would otherwise replay the whole gap in one burst.
    elapsedMs = std::min (elapsedMs, (juce::int64) maxCatchUpMs);
    auto stepEndMs = now - elapsedMs;

    while (elapsedMs > 0)
    {
        const auto stepMs = std::min (elapsedMs, (juce::int64) maxStepMs);
        stepEndMs += stepMs;
        processTick (bpm.load() / 60000.0 * (double) stepMs, (double) stepMs / 1000.0, (double) stepEndMs);
        elapsedMs -= stepMs;
    }
}

void PolyrhythmClock::advanceTo (double targetBeat, const engine::TempoSequence::Map& tempo)
{
    while (running.load())
    {
        const auto from = position.load();

        if (! (from < targetBeat))
            return;

        // A step ends at the target, at the next tempo change, or after one timer period.
        const auto tempoHere = setBpm (tempo.getBpmAt (tempo.beatsToTime (from)));
        auto to = std::min (targetBeat, from + tempoHere / 60000.0 * (double) timerPeriodMs);

        for (const auto& section : tempo.sections)
            if (section.startBeat > from && section.startBeat < to)
                to = section.startBeat;

        const auto seconds = tempo.beatsToTime (to) - tempo.beatsToTime (from);
        processTick (to - from, seconds, tempo.beatsToTime (to) * 1000.0);

        // At the end position the clock stands still.
        if (! (position.load() > from))
            return;
    }
}

double PolyrhythmClock::getMillisecondsAtBeat (double beat) const noexcept
{
    return timelineMs + (beat - timelineBeat) * timelineMsPerBeat;
}

void PolyrhythmClock::postEndOfPlaybackStop()
{
    // One posted stop per run is enough; it stops only the run that reached the end.
    if (endStopPosted.exchange (true))
        return;

    juce::MessageManager::callAsync (
        [alive = aliveFlag, this, generation = runGeneration.load()]
        {
            if (! alive->load() || runGeneration.load() != generation)
                return;

            running.store (false);
            stopTimer();
        });
}

void PolyrhythmClock::processTick (double deltaBeats, double deltaSeconds, double stepEndMs)
{
    const juce::ScopedLock tick (tickLock);
    jassert (tickWork.empty());

    juce::uint64 revision = 0;
    double newPosition = 0.0;

    {
        const juce::ScopedLock lanesLocked (laneLock);

        const auto nudgeBeats = pendingNudge.exchange (0.0);

        if (nudgeBeats != 0.0)
            advanceLanePhases (nudgeBeats);

        newPosition = position.load() + deltaBeats;

        timelineBeat = newPosition;
        timelineMs = stepEndMs;

        if (deltaBeats > 0.0 && deltaSeconds > 0.0)
            timelineMsPerBeat = deltaSeconds * 1000.0 / deltaBeats;

        if (newPosition >= 0.0 && onTick)
        {
            const auto currentBpm = bpm.load();
            onTick (newPosition, currentBpm > 0.0 ? deltaBeats / currentBpm * 60.0 : 0.0);
        }

        const auto end = endPosition.load();

        if (end > 0.0 && newPosition >= end)
        {
            position.store (end);
            postEndOfPlaybackStop();
            return;
        }

        position.store (newPosition);

        if (newPosition >= 0.0)
        {
            elapsedSeconds.store (elapsedSeconds.load() + deltaSeconds);

            for (auto& lane : lanes)
            {
                const auto laneBeats = lane.getRatio() * deltaBeats;
                lane.phase = wrapPhase (lane.phase + laneBeats);
                tickWork.push_back ({ lane.snapshot, laneBeats, lane.getRatio() });
            }
        }

        revision = laneRevision;
    }

    advanceStepNodes (revision, newPosition);

    const juce::ScopedLock lanesLocked (laneLock);

    if (onAfterTick)
        onAfterTick (newPosition);

    // Drop the snapshot references now, under the graph lock: the last one may free
    // a snapshot that the message thread replaced during the step.
    tickWork.clear();
}

void PolyrhythmClock::advanceStepNodes (juce::uint64 revision, double stepEndBeat)
{
    for (size_t laneIndex = 0; laneIndex < tickWork.size(); ++laneIndex)
    {
        const auto& work = tickWork[laneIndex];
        auto& list = *work.nodes;

        if (list.empty())
            continue;

        // The lane lock is taken for one node at a time: an edit on the message thread waits
        // for the advance in progress, never for the rest of the step.
        for (bool passStarted = false;;)
        {
            const juce::ScopedLock lanesLocked (laneLock);

            if (! passStarted)
            {
                list.beginPass (ClockDemand::getGeneration(), work.beats);
                passStarted = true;
            }

            // A lane was added meanwhile (an advance may add one): the snapshots no longer match.
            if (laneRevision != revision || laneIndex >= lanes.size())
            {
                list.abandonPass();
                return;
            }

            auto* node = list.next (ClockDemand::getGeneration());

            if (node == nullptr)
            {
                list.endPass (ClockDemand::getGeneration());
                break;
            }

            // A node may have been removed (and deleted) since the snapshot was taken. Every
            // change of a lane makes it a new snapshot, and this step holds the old one (so its
            // address is not reused): while the lane still has this snapshot, all its nodes are live.
            const auto& lane = lanes[laneIndex];
            const auto allLive = lane.snapshot == work.nodes;

            if (allLive || std::find (lane.nodes.begin(), lane.nodes.end(), node) != lane.nodes.end())
            {
                // Only while every node of the snapshot is live may the ones ahead be touched; the
                // ones ahead of a list with parked nodes are mostly passed over untouched.
                if (allLive && list.getNodes().size() >= prefetchFromLaneNodes && ! list.hasParkableNodes())
                    prefetchNodesAhead (list);

                node->advanceInClockStep (work.beats, stepEndBeat, work.laneRatio);
                list.keep (node->wantsClockSteps());
            }
        }
    }
}

} // namespace kalvo
