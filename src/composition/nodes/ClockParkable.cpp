#include "composition/nodes/ClockParkable.h"

#include "composition/nodes/ClockParkingLot.h"

namespace kalvo
{

void ClockParkable::leaveClockParking() noexcept
{
    if (parkingLot != nullptr)
        parkingLot->release (*this);
}

} // namespace kalvo
