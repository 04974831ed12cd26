/*
 * Stores CLAP events of varying size in one byte arena, with an offset per event for lookup by
 * index. The CLAP callback structs reach the list through ctx. A push copies the event through
 * tryPush and allocate; when that fails, a growing list may move to a larger arena and try once
 * more, and an event that still finds no place is counted as dropped.
 */
#include "hosting/EventList.h"

namespace juce::juce_clap_helpers
{

EventList::EventList (size_t arenaBytes, size_t maxEvents, Growth g) : growth (g)
{
    // The callbacks hold this object's address, which is why grow swaps the storage and leaves
    // input and output alone.
    input.ctx = this;
    input.size = [] (const clap_input_events* list) { return static_cast<const EventList*> (list->ctx)->size(); };
    input.get = [] (const clap_input_events* list, uint32_t index)
    { return static_cast<const EventList*> (list->ctx)->get (index); };

    output.ctx = this;
    output.try_push = [] (const clap_output_events* list, const clap_event_header_t* event)
    { return event != nullptr && static_cast<EventList*> (list->ctx)->push (*event); };

    resizeStorage (arenaBytes, maxEvents);
}

EventList::~EventList() = default;

void EventList::resizeStorage (size_t arenaBytes, size_t maxEvents)
{
    arena.allocate (arenaBytes, true);
    capacity = arenaBytes;
    offsets.allocate (maxEvents, true);
    offsetCapacity = maxEvents;
    used = numEvents = 0;
}

void EventList::reserve (size_t arenaBytes, size_t maxEvents)
{
    // Growing here discards the queued events; a request that already fits leaves them untouched.
    if (arenaBytes > capacity || maxEvents > offsetCapacity)
        resizeStorage (jmax (arenaBytes, capacity), jmax (maxEvents, offsetCapacity));
}

void EventList::clear() noexcept { used = numEvents = 0; }

const clap_event_header_t* EventList::get (uint32_t index) const noexcept
{
    if (index >= numEvents)
        return nullptr;

    return reinterpret_cast<const clap_event_header_t*> (arena.get() + offsets[index]);
}

void* EventList::allocate (size_t alignment, size_t bytes, bool withOffset) noexcept
{
    if (withOffset && numEvents >= offsetCapacity)
        return nullptr;

    const auto base = reinterpret_cast<uintptr_t> (arena.get());
    // Rounds the address, not just the offset, up to the alignment, which must be a power of two.
    // With an 8-aligned base and 20 bytes used, alignment 8 gives start 24.
    const auto start = ((base + used + alignment - 1) & ~(uintptr_t) (alignment - 1)) - base;

    if (start + bytes > capacity)
        return nullptr;

    used = start + bytes;
    auto* slot = arena.get() + start;
    std::memset (slot, 0, bytes);

    // SysEx payloads get no offset, so size and get see events only.
    if (withOffset)
        offsets[numEvents++] = (uint32_t) start;

    return slot;
}

bool EventList::tryPush (const clap_event_header_t& event) noexcept
{
    if (event.size < sizeof (clap_event_header_t) || event.size > (uint32_t) maxEventSize)
        return false;

    const auto usedBefore = used;
    auto* slot = allocate (8, event.size, true);

    if (slot == nullptr)
        return false;

    std::memcpy (slot, &event, event.size);

    // A copied SysEx event still points at the sender's bytes, so the payload is copied into the
    // arena and the pointer redirected.
    if (event.space_id == CLAP_CORE_EVENT_SPACE_ID && event.type == CLAP_EVENT_MIDI_SYSEX
        && event.size >= sizeof (clap_event_midi_sysex))
    {
        auto* sysex = static_cast<clap_event_midi_sysex*> (slot);

        if (sysex->buffer != nullptr && sysex->size > 0)
        {
            auto* payload = allocate (1, sysex->size, false);

            if (payload == nullptr)
            {
                // Takes the event back as well, so no entry is left without its payload.
                --numEvents;
                used = usedBefore;
                return false;
            }

            std::memcpy (payload, sysex->buffer, sysex->size);
            sysex->buffer = static_cast<const uint8_t*> (payload);
        }
    }

    return true;
}

bool EventList::grow (size_t eventBytes) noexcept
{
    // Message-thread lists only: a new block, every event pushed again so that
    // SysEx payloads point into it.
    try
    {
        // With 1000 bytes of capacity and a 100-byte event, the new arena has 1000 + 1600 = 2600
        // bytes.
        EventList bigger (capacity + jmax (capacity, 16 * eventBytes), offsetCapacity * 2, Growth::growing);

        for (uint32_t i = 0; i < numEvents; ++i)
            if (! bigger.tryPush (*get (i)))
                return false;

        // The old block is freed along with bigger, so pointers obtained from get before growing
        // are no longer valid.
        std::swap (arena, bigger.arena);
        std::swap (offsets, bigger.offsets);
        std::swap (capacity, bigger.capacity);
        std::swap (offsetCapacity, bigger.offsetCapacity);
        std::swap (used, bigger.used);
        std::swap (numEvents, bigger.numEvents);
        return true;
    }
    catch (...)
    {
        return false;
    }
}

bool EventList::push (const clap_event_header_t& event) noexcept
{
    if (tryPush (event))
        return true;

    if (growth == Growth::growing && event.size <= (uint32_t) maxEventSize)
    {
        // The payload needs arena space too, so it counts towards the growth.
        const auto payload = event.type == CLAP_EVENT_MIDI_SYSEX && event.size >= sizeof (clap_event_midi_sysex)
                                 ? (size_t) reinterpret_cast<const clap_event_midi_sysex&> (event).size
                                 : 0;

        if (grow (event.size + payload) && tryPush (event))
            return true;
    }

    dropped.fetch_add (1, std::memory_order_relaxed);
    return false;
}

} // namespace juce::juce_clap_helpers
