#pragma once

namespace kalvo
{

/** The return of one FX bus on the mixer. */
struct BusReturnState
{
    float volumeDb = 0.0f; // setter range -60..6
    bool muted = false;
};

} // namespace kalvo
