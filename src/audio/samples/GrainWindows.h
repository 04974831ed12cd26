#pragma once

namespace kalvo
{

/** The grain windows of the granular cloud as functions of a grain's progress
    t (0 at its first sample, 1 at its end). Hann is read from a table made once
    at start-up, so a grain costs no cosine per sample. Any thread. */
namespace GrainWindows
{
inline float triangle (float t) noexcept { return t < 0.5f ? 2.0f * t : 2.0f * (1.0f - t); }

/** Rises over the first 15 %, falls over the last 15 %. */
inline float trapezoid (float t) noexcept
{
    return t < 0.15f ? t / 0.15f : (t > 0.85f ? (1.0f - t) / 0.15f : 1.0f);
}

/** 0.5 x (1 - cos (2 pi t)) for a grain of a given length, by the sample's age, interpolated from the table. */
struct Hann
{
    static constexpr int tableSize = 4096;

    explicit Hann (float lengthSamples) noexcept;

    float operator() (int age) const noexcept
    {
        const auto p = (float) age * scale;
        const auto i = (int) p;
        return table[i] + (table[i + 1] - table[i]) * (p - (float) i);
    }

    const float* table;
    float scale; // table steps per sample
};
} // namespace GrainWindows

} // namespace kalvo
