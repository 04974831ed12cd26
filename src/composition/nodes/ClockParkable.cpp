#include "composition/nodes/ClockParkable.h"

#include "composition/nodes/ClockParkingLot.h"

namespace kalvo
{

void ClockParkable::leaveClockParking() noexcept
{
    // Most calls come from an advance of a node the clock has just handed out, no longer parked.
    if (parked)
        parkingLot->release (*this);
}

} // namespace kalvo
