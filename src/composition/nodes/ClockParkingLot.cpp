/*
 * Keeps a running beat total and a ring of recent step lengths, so that a node can miss clock
 * steps and later be brought level with them. A step starts with beginStep and then reaches the
 * nodes in index order: staysParked decides, handOut replays what was missed, and parkIfQuiet may
 * park the node again after its advance. The boundary index tells release, which can come in
 * mid-step, whether the current step already counts for a given node.
 */
#include "composition/nodes/ClockParkingLot.h"

#include "composition/nodes/ClockParkable.h"

namespace kalvo
{

ClockParkingLot::ClockParkingLot (std::vector<ClockParkable*> laneNodes)
    : nodes (std::move (laneNodes)), slots (nodes.size())
{
}

void ClockParkingLot::beginStep (double laneBeats) noexcept
{
    ++stepCount;
    stepBeats[stepCount % maxParkedSteps] = laneBeats;
    totalBeats += laneBeats;
    stepInProgress = true;
    boundary = 0;
}

bool ClockParkingLot::staysParked (std::uint32_t index) noexcept
{
    boundary = index;
    const auto& slot = slots[index];

    // An unparked slot has a due total of minus infinity, so it returns here before its null edits
    // pointer is read. Parked at total 4.0 with 1.0 quiet beats, a node is handed out when the
    // total reaches 5.0.
    if (! (totalBeats < slot.dueTotal))
        return false;

    // The ring keeps maxParkedSteps steps: the oldest a node may still have to replay.
    return (std::uint32_t) stepCount - slot.parkedAtStep < maxParkedSteps
           && slot.edits->load (std::memory_order_relaxed) == slot.editsSeen;
}

std::uint64_t ClockParkingLot::stepsTakenBy (std::uint32_t index) const noexcept
{
    return stepInProgress && index >= boundary ? stepCount - 1 : stepCount;
}

void ClockParkingLot::catchUp (ClockParkable& node, std::uint64_t target) noexcept
{
    std::array<double, maxParkedSteps> missed;
    std::size_t numMissed = 0;

    // A node parked at step 20 stays out through step 35 at the latest; at 36 the distance is 16,
    // and it replays 21 to 35 before advancing through 36.
    for (auto step = node.stepsApplied + 1; step <= target; ++step)
        missed[numMissed++] = stepBeats[step % maxParkedSteps];

    if (numMissed > 0)
        node.advanceQuietly (missed.data(), numMissed);

    node.stepsApplied = target;
}

void ClockParkingLot::handOut (std::uint32_t index) noexcept
{
    auto& slot = slots[index];

    if (slot.dueTotal == -std::numeric_limits<double>::infinity())
        return;

    boundary = index;
    catchUp (*nodes[index], stepsTakenBy (index));
    nodes[index]->parked = false;
    slot = {};
}

void ClockParkingLot::parkIfQuiet (std::uint32_t index, const std::shared_ptr<ClockParkingLot>& self) noexcept
{
    boundary = index + 1;
    auto* node = nodes[index];

    if (node == nullptr)
        return;

    const auto quietBeats = node->getQuietLaneBeats();

    if (! (quietBeats > 0.0))
        return;

    auto& slot = slots[index];
    slot.dueTotal = totalBeats + quietBeats;
    slot.edits = &node->scheduleEdits;
    slot.editsSeen = node->scheduleEdits.load (std::memory_order_relaxed);
    slot.parkedAtStep = (std::uint32_t) stepCount;

    node->stepsApplied = stepCount;
    node->parkingIndex = index;
    node->parked = true;

    // Assigning only on a change spares the shared reference count when a node parks here
    // repeatedly.
    if (node->parkingLot != self)
        node->parkingLot = self;
}

void ClockParkingLot::abandonStep() noexcept
{
    for (auto index = boundary; index < (std::uint32_t) slots.size(); ++index)
    {
        if (slots[index].dueTotal == -std::numeric_limits<double>::infinity())
            continue;

        auto& node = *nodes[index];
        catchUp (node, stepCount - 1);
        // Marks the abandoned step as taken without replaying its beats, so a later catch-up
        // starts after it.
        node.stepsApplied = stepCount;
    }

    stepInProgress = false;
}

void ClockParkingLot::release (ClockParkable& node) noexcept
{
    const auto index = node.parkingIndex;

    if (index >= slots.size() || nodes[index] != &node)
        return;

    auto& slot = slots[index];

    if (slot.dueTotal == -std::numeric_limits<double>::infinity())
        return;

    catchUp (node, stepsTakenBy (index));
    node.parked = false;
    slot = {};
}

void ClockParkingLot::releaseAll() noexcept
{
    for (std::uint32_t index = 0; index < (std::uint32_t) slots.size(); ++index)
        if (nodes[index] != nullptr)
            release (*nodes[index]);
}

} // namespace kalvo
