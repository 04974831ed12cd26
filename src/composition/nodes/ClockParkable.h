#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace kalvo
{

class ClockParkingLot;

/** A node the clock may leave out of its steps while they would only move it on.

    After each advance the clock asks getQuietLaneBeats(); until that many beats of the
    node's lane have passed, the node is left out (parked), and the beats of the steps it
    missed are replayed through advanceQuietly() when it is next handed out, so its
    positions add up exactly as if it had been stepped every time.

    Anything that changes what those steps would do calls leaveClockParking() first (under
    the graph lock): the node catches up to the steps the clock has passed it for and is
    handed out again at its next turn. Edits to data a quiet step does not read (notes, a
    loop region) need only noteScheduleEdit(), which any thread may call.
*/
class ClockParkable
{
public:
    /** Clock thread, under the graph lock, right after an advance the clock made: beats of
        the node's lane over which its steps would do nothing but advanceQuietly; 0 or less
        (or not a number) keeps it in every step. */
    virtual double getQuietLaneBeats() noexcept = 0;

    /** Under the graph lock: replays the steps the clock left the node out of and has it
        handed out again at its next turn. Does nothing while the node is not parked. */
    void leaveClockParking() noexcept;

    /** Any thread: the next step hands the node out again. */
    void noteScheduleEdit() noexcept { scheduleEdits.fetch_add (1, std::memory_order_relaxed); }

protected:
    ClockParkable() = default;
    ~ClockParkable() = default;

    /** The steps the clock left out, of stepBeats[0..numSteps) lane beats in order: what
        advance (beats) does for each in steps in which nothing falls due. */
    virtual void advanceQuietly (const double* stepBeats, std::size_t numSteps) noexcept = 0;

private:
    friend class ClockParkingLot;

    std::atomic<std::uint32_t> scheduleEdits { 0 };
    std::shared_ptr<ClockParkingLot> parkingLot; // the lot it last parked in
    bool parked = false; // left out of that lot's steps now
    std::uint32_t parkingIndex = 0;
    std::uint64_t stepsApplied = 0; // steps of that lot this node has taken, replayed or not
};

} // namespace kalvo
