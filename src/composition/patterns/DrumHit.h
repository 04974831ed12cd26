#pragma once

namespace kalvo
{

/** One hit of a drum lane. */
struct DrumHit
{
    double start = 0.0; // beats
    float velocity = 0.8f; // 0..1
};

} // namespace kalvo
