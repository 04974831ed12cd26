#pragma once

#include <cmath>

namespace kalvo
{

/** Position arithmetic shared by the pattern and rhythm playheads (beats). */
namespace LoopWrapping
{
/** Subtracts spans while the position is at or past hi, then adds them while
        it is below lo; true when it moved. A position that is not finite, or
        thousands of spans away (a corrupt speed or region), jumps straight into
        the region so that a tick never spins; one the arithmetic cannot bring
        into the region goes to lo. */
inline bool wrapIntoLoop (double& position, double lo, double hi, double span) noexcept
{
    constexpr double maxSpansToStep = 1024.0;

    if (position >= lo && position < hi)
        return false;

    if (! std::isfinite (position))
        position = lo;
    else if (std::abs (position - lo) > maxSpansToStep * span)
        position = lo + std::fmod (position - lo, span);

    // A span below the precision of the position would never move it.
    for (int steps = 0; position >= hi; ++steps)
    {
        if (steps > (int) maxSpansToStep + 2)
        {
            position = lo;
            return true;
        }
        position -= span;
    }

    for (int steps = 0; position < lo; ++steps)
    {
        if (steps > (int) maxSpansToStep + 2)
        {
            position = lo;
            return true;
        }
        position += span;
    }

    return true;
}

/** start modulo length, with the length added to a negative remainder;
        the start itself when the length is not above 0. */
inline double wrapIntoLength (double start, double length) noexcept
{
    if (! (length > 0.0))
        return start;

    const auto p = std::fmod (start, length);
    return p < 0.0 ? p + length : p;
}
}

} // namespace kalvo
