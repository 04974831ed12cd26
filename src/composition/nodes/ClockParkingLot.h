#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

namespace kalvo
{

class ClockParkable;

/** The nodes of one clock lane that its steps may leave out (ClockParkable), and what
    a node left out needs to catch up: the beats of the lane's last steps.

    Per node it keeps, side by side, the beat total up to which the node stays out and the
    edit count it parked at, so that a step decides about every parked node without
    touching it. A node stays out at most maxParkedSteps steps.

    Steps: clock thread, under the graph lock, one at a time; the node being handed out is
    the boundary of the step in progress: nodes before it have taken the step, the others
    not yet. ClockParkable::leaveClockParking may come from any thread under the graph lock.
    Allocates only when built.
*/
class ClockParkingLot
{
public:
    static constexpr std::uint32_t maxParkedSteps = 16;

    /** One entry per node of the lane, null for a node that never parks. */
    explicit ClockParkingLot (std::vector<ClockParkable*> laneNodes);

    //==============================================================================
    // A step, clock thread
    void beginStep (double laneBeats) noexcept;
    /** The step reaches node index: true while it stays out of this step. */
    bool staysParked (std::uint32_t index) noexcept;
    /** Before node index advances in this step: replays the steps it missed. */
    void handOut (std::uint32_t index) noexcept;
    /** After node index advanced: parks it while its next steps would be quiet. */
    void parkIfQuiet (std::uint32_t index, const std::shared_ptr<ClockParkingLot>& self) noexcept;
    void endStep() noexcept { stepInProgress = false; }
    /** The step ends early: nodes it has not reached miss it, as nodes not parked do. */
    void abandonStep() noexcept;

    /** Message thread, under the graph lock, before the lane's nodes change: every parked
        node catches up and leaves. */
    void releaseAll() noexcept;

    /** For ClockParkable::leaveClockParking. */
    void release (ClockParkable& node) noexcept;

private:
    struct Slot
    {
        double dueTotal = -std::numeric_limits<double>::infinity(); // -inf: not parked
        const std::atomic<std::uint32_t>* edits = nullptr;
        std::uint32_t editsSeen = 0;
        std::uint32_t parkedAtStep = 0;
    };

    std::vector<ClockParkable*> nodes;
    std::vector<Slot> slots;
    std::array<double, maxParkedSteps> stepBeats {}; // by step number modulo maxParkedSteps
    std::uint64_t stepCount = 0;
    double totalBeats = 0.0;
    bool stepInProgress = false;
    std::uint32_t boundary = 0;

    void catchUp (ClockParkable& node, std::uint64_t target) noexcept;
    std::uint64_t stepsTakenBy (std::uint32_t index) const noexcept;
};

} // namespace kalvo
