#pragma once

#include <cstdint>

namespace kalvo
{

/** Sets the calling thread's event-origin byte for the guard's lifetime.

    Every message a thread pushes into a song MIDI input queue carries this
    byte as its flush mark; a node that resets sets it (to 1) so that the
    note-offs it sends after advancing the queue's generation still play.
*/
class ScopedEventOrigin
{
public:
    explicit ScopedEventOrigin (uint8_t origin) noexcept;
    ~ScopedEventOrigin() noexcept;

    /** The calling thread's byte; 0 unless a guard is alive on this thread. */
    static uint8_t current() noexcept;

private:
    uint8_t previous;

    ScopedEventOrigin (const ScopedEventOrigin&) = delete;
    ScopedEventOrigin& operator= (const ScopedEventOrigin&) = delete;
};

} // namespace kalvo
