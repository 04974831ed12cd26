#pragma once

#include "hosting/ClapAbi.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <vector>

namespace juce::juce_clap_helpers
{

/** An append-only list of CLAP events in one byte block, handed to a plug-in as
    its input list (inputView) or its output list (outputView).

    A fixed list never allocates once built: what does not fit is refused and
    counted, so it can be filled and read on the audio thread. A growing list
    (for message-thread work such as a parameter flush) enlarges its block instead.
    One thread at a time uses a list; the dropped count may be read from any thread.
*/
class EventList
{
public:
    enum class Growth
    {
        fixed,
        growing
    };

    static constexpr int maxEventSize = 1024;

    EventList (size_t arenaBytes, size_t maxEvents, Growth);
    ~EventList();

    /** Message thread, never while the list is in use: a fixed list with room for at least this much. */
    void reserve (size_t arenaBytes, size_t maxEvents);

    /** Forgets every event; keeps the memory. */
    void clear() noexcept;

    /** Copies an event (and a SysEx event's payload) into the list. A fixed list
        answers false when it is full and counts the event as dropped; a growing
        list grows first. Never throws. */
    bool push (const clap_event_header_t& event) noexcept;

    /** Copies the event when it fits as things are; false otherwise (nothing counted). */
    bool tryPush (const clap_event_header_t& event) noexcept;

    uint32_t size() const noexcept { return (uint32_t) numEvents; }

    /** The event at index, or null beyond the end. */
    const clap_event_header_t* get (uint32_t index) const noexcept;

    /** Events refused since construction (fixed lists only). */
    int getNumDropped() const noexcept { return dropped.load (std::memory_order_relaxed); }

    const clap_input_events_t* inputView() const noexcept { return &input; }
    const clap_output_events_t* outputView() const noexcept { return &output; }

    size_t getArenaCapacity() const noexcept { return capacity; }
    size_t getEventCapacity() const noexcept { return offsetCapacity; }

private:
    void* allocate (size_t alignment, size_t bytes, bool withOffset) noexcept;
    bool grow (size_t eventBytes) noexcept;
    void resizeStorage (size_t arenaBytes, size_t maxEvents);

    clap_input_events_t input;
    clap_output_events_t output;
    const Growth growth;

    HeapBlock<std::byte> arena;
    size_t capacity = 0, used = 0;
    HeapBlock<uint32_t> offsets;
    size_t offsetCapacity = 0, numEvents = 0;
    std::atomic<int> dropped { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EventList)
};

} // namespace juce::juce_clap_helpers
