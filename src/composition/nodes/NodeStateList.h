#pragma once

#include "composition/nodes/CompositionNode.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

namespace kalvo
{

/** The states of a state-capable node: between 1 and maxStates, one active.

    Keeps the rules every such node shares, so that a node's six state
    operations only take the graph lock and forward here. Not thread-safe by
    itself: callers hold the node's graph lock.
*/
template <typename State>
class NodeStateList
{
public:
    static constexpr int maxStates = CompositionNode::maxStates;

    NodeStateList() { states.emplace_back(); }

    int size() const noexcept { return (int) states.size(); }
    int getActiveIndex() const noexcept { return activeIndex; }
    bool isValidIndex (int index) const noexcept { return index >= 0 && index < size(); }

    State& getActive()
    {
        noteAccess();
        return states[(size_t) activeIndex];
    }
    const State& getActive() const { return states[(size_t) activeIndex]; }
    State& operator[] (int index)
    {
        jassert (isValidIndex (index));
        noteAccess();
        return states[(size_t) index];
    }
    const State& operator[] (int index) const
    {
        jassert (isValidIndex (index));
        return states[(size_t) index];
    }

    /** Appends a default state; its index, or -1 when full. */
    int add()
    {
        if (size() >= maxStates)
            return -1;

        noteAccess();
        states.emplace_back();
        return size() - 1;
    }

    /** Appends a copy of a state; the new index, or -1 for a bad index or when full. */
    int duplicate (int index)
    {
        if (! isValidIndex (index) || size() >= maxStates)
            return -1;

        noteAccess();
        states.push_back (State (states[(size_t) index]));
        return size() - 1;
    }

    /** Removes a state unless the index is bad or it is the last one; the active
        index then moves down to the last state if it was beyond it. */
    bool remove (int index)
    {
        if (! isValidIndex (index) || size() <= 1)
            return false;

        noteAccess();
        states.erase (states.begin() + index);
        activeIndex = juce::jmin (activeIndex, size() - 1);
        return true;
    }

    /** Switches to a valid, different index, first calling beforeSwitch (where a
        node releases its sounding notes); false when nothing changed. */
    bool setActive (int index, const std::function<void()>& beforeSwitch = {})
    {
        if (! isValidIndex (index) || index == activeIndex)
            return false;

        if (beforeSwitch)
            beforeSwitch();

        noteAccess();
        activeIndex = index;
        return true;
    }

    /** Replaces every state (after a load); an empty list leaves one default
        state, a long one is cut to maxStates, and the active index is kept valid. */
    void replaceAll (std::vector<State> newStates, int newActiveIndex)
    {
        if (newStates.empty())
            newStates.emplace_back();

        if ((int) newStates.size() > maxStates)
            newStates.resize ((size_t) maxStates);

        noteAccess();
        states = std::move (newStates);
        activeIndex = juce::jlimit (0, size() - 1, newActiveIndex);
    }

    /** Moves on with every non-const access to a state and every change of the list (a
        writer can only write through one), so that a copy of a state's values knows when to
        read them again. Never 0. */
    std::uint32_t getAccessRevision() const noexcept { return accessRevision.load (std::memory_order_relaxed); }

private:
    std::vector<State> states;
    int activeIndex = 0;
    std::atomic<std::uint32_t> accessRevision { 1 };

    // Writers hold the graph lock, so a plain increment is enough; the atomic only makes the
    // read of another thread well defined.
    void noteAccess() noexcept
    {
        const auto next = accessRevision.load (std::memory_order_relaxed) + 1;
        accessRevision.store (next == 0 ? 1 : next, std::memory_order_relaxed);
    }
};

} // namespace kalvo
