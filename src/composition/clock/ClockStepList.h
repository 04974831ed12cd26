#pragma once

#include "composition/nodes/ClockParkingLot.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace kalvo
{

class CompositionNode;

/** The nodes of one clock lane as the clock's steps walk them.

    The node list is a copy of the lane's, taken when the lane changed, and never
    changes after. Beside it the list keeps which of those nodes still wanted the
    clock after their last advance (CompositionNode::wantsClockSteps): a step's pass
    hands out only those, except that every node is handed out while the list is new,
    and from the moment ClockDemand::getGeneration() differs from the
    value of the last full pass, so that a node whose answer may have turned is
    advanced within the step that sees the change. A node that can be parked
    (ClockParkable) is passed over, without being touched, while its parking lot says
    the step would be quiet for it.

    Built on the message thread; the passes run on the clock thread only, one step at
    a time, under the lane lock, and allocate nothing.
*/
class ClockStepList
{
public:
    using NodeList = std::vector<CompositionNode*>;

    explicit ClockStepList (NodeList laneNodes);

    const NodeList& getNodes() const noexcept { return nodes; }
    bool empty() const noexcept { return nodes.empty(); }

    //==============================================================================
    // A pass, clock thread
    /** Starts a step's pass of laneBeats; demand is ClockDemand::getGeneration(). */
    void beginPass (std::uint64_t demand, double laneBeats) noexcept;
    /** The next node to advance, or null at the end of the pass. */
    CompositionNode* next (std::uint64_t demand) noexcept;
    /** After next() and the node's advance: whether the node it handed out wants the next
        step too; one that does may be parked. */
    void keep (bool wantsSteps) noexcept;
    /** After next() returned null. */
    void endPass (std::uint64_t demand) noexcept;
    /** The node next() would hand out ahead calls from now (1: the next call) if the demand
        stays as it is; null past the end. Only a guess, for prefetching. */
    CompositionNode* peek (std::uint32_t ahead) const noexcept
    {
        const auto at = (std::size_t) cursor + ahead - 1;

        if (everyNode)
            return at < nodes.size() ? nodes[at] : nullptr;

        // Entries from the cursor on are still those of the last pass: keep() writes below it.
        return at < stepping.size() ? nodes[stepping[at]] : nullptr;
    }
    /** A pass the clock broke off: the next one hands out every node. */
    void abandonPass() noexcept
    {
        askEveryNode = true;
        parking->abandonStep();
    }

    /** Whether any node of the list can be parked. */
    bool hasParkableNodes() const noexcept { return anyParkable; }
    /** Message thread, under the graph lock, before the list is replaced: parked nodes catch up. */
    void releaseParkedNodes() noexcept { parking->releaseAll(); }

private:
    void handOutEveryNodeFrom (std::uint32_t first) noexcept;

    const NodeList nodes;
    bool anyParkable = false;
    std::shared_ptr<ClockParkingLot> parking;
    std::vector<std::uint32_t> stepping; // indices into nodes, ascending; capacity nodes.size()

    bool askEveryNode = true; // the next pass hands out every node
    std::uint64_t askedDemand = 0; // the demand generation of the last full pass

    // The pass in progress.
    bool everyNode = false, switched = false;
    std::uint64_t passDemand = 0;
    std::uint32_t cursor = 0; // next index into nodes (every node) or into stepping
    std::uint32_t kept = 0; // entries of stepping written by this pass
    std::uint32_t current = 0, following = 0; // index of the node handed out, and the one after it
};

} // namespace kalvo
