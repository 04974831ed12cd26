#pragma once

#include <array>
#include <cmath>

namespace kalvo
{

/** sin (2 pi x) for x in 0..1 from a table with linear interpolation, for
    per-sample LFOs and vibrato (error below 1e-6). The table is filled at
    program start, so the audio thread never initialises it. */
namespace SineTable
{
inline constexpr int size = 4096;

using Table = std::array<float, size + 1>;

const Table& get() noexcept;

/** x in 0..1 (values outside wrap once), from get()'s table: a loop fetches it once. */
inline float sineOfPhase (const Table& table, double x) noexcept
{
    if (x < 0.0)
        x += 1.0;
    else if (x >= 1.0)
        x -= 1.0;

    const double position = x * size;
    int index = (int) position;
    index = index < 0 ? 0 : (index >= size ? size - 1 : index);
    const float t = (float) (position - index);
    return table[(size_t) index] + (table[(size_t) index + 1] - table[(size_t) index]) * t;
}

inline float sineOfPhase (double x) noexcept { return sineOfPhase (get(), x); }
}

} // namespace kalvo
