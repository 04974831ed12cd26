#include "composition/clock/ClockStepList.h"

#include "composition/nodes/ClockParkable.h"
#include "composition/nodes/CompositionNode.h"

namespace kalvo
{

ClockStepList::ClockStepList (NodeList laneNodes) : nodes (std::move (laneNodes))
{
    stepping.reserve (nodes.size());

    std::vector<ClockParkable*> parkables;
    parkables.reserve (nodes.size());

    for (auto* node : nodes)
    {
        parkables.push_back (dynamic_cast<ClockParkable*> (node));
        anyParkable = anyParkable || parkables.back() != nullptr;
    }

    parking = std::make_shared<ClockParkingLot> (std::move (parkables));
}

void ClockStepList::beginPass (std::uint64_t demand, double laneBeats) noexcept
{
    parking->beginStep (laneBeats);
    cursor = kept = following = 0;
    switched = false;
    everyNode = askEveryNode || demand != askedDemand;

    if (everyNode)
    {
        askEveryNode = false;
        passDemand = demand;
        stepping.resize (nodes.size()); // within its capacity
    }
}

void ClockStepList::handOutEveryNodeFrom (std::uint32_t first) noexcept
{
    // The nodes this pass already passed keep what they said; every later one is handed out.
    stepping.resize (nodes.size());
    everyNode = switched = true;
    cursor = first;
}

CompositionNode* ClockStepList::next (std::uint64_t demand) noexcept
{
    if (! everyNode && demand != askedDemand)
        handOutEveryNodeFrom (following);

    for (;;)
    {
        if (cursor >= (everyNode ? nodes.size() : stepping.size()))
            return nullptr;

        current = everyNode ? cursor : stepping[cursor];
        ++cursor;
        following = current + 1;

        // A parked node still wants steps: it stays in the list untouched.
        if (parking->staysParked (current))
        {
            stepping[kept++] = current;
            continue;
        }

        parking->handOut (current);
        return nodes[current];
    }
}

void ClockStepList::keep (bool wantsSteps) noexcept
{
    // Never past what this pass has read: kept counts nodes handed out before this one.
    if (wantsSteps)
    {
        stepping[kept++] = current;
        parking->parkIfQuiet (current, parking);
    }
}

void ClockStepList::endPass (std::uint64_t demand) noexcept
{
    parking->endStep();
    stepping.resize (kept);

    if (! everyNode)
        return;

    // Nodes passed before the demand moved were asked too early: the next pass asks them again.
    if (switched || demand != passDemand)
        askEveryNode = true;
    else
        askedDemand = passDemand;
}

} // namespace kalvo
