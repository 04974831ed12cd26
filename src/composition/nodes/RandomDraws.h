#pragma once

#include <cstdint>
#include <random>

namespace kalvo
{

/** The draw conventions every node's random code follows, so that a node's
    output is reproducible from its seed. Each draw takes exactly one 64-bit
    output of the generator (integer draws may take more when they reject). */
namespace RandomDraws
{
/** [0, 1) from the top 24 bits of a 64-bit output. */
constexpr float unitFloat (std::uint64_t output) noexcept { return (float) (output >> 40) * (1.0f / 16777216.0f); }

/** [0, 1) from the top 53 bits of a 64-bit output. */
constexpr double unitDouble (std::uint64_t output) noexcept
{
    return (double) (output >> 11) * (1.0 / 9007199254740992.0);
}

inline float nextFloat (std::mt19937_64& rng) { return unitFloat (rng()); }
inline double nextDouble (std::mt19937_64& rng) { return unitDouble (rng()); }

/** An unbiased integer in 0..n-1: the high 64 bits of output × n, drawn again
        while the low 64 bits fall below 2^64 mod n. n of 0 gives 0 without a draw. */
inline std::uint64_t nextIndex (std::mt19937_64& rng, std::uint64_t n)
{
    if (n == 0)
        return 0;

    const auto threshold = (std::uint64_t) (0 - n) % n; // 2^64 mod n

    for (;;)
    {
        const auto product = (unsigned __int128) rng() * n;

        if ((std::uint64_t) product >= threshold)
            return (std::uint64_t) (product >> 64);
    }
}

/** The seed of the k-th variation (k = 1, 2, ...) of a seeded capture. */
constexpr std::uint64_t variationSeed (std::uint64_t seed, std::uint64_t k) noexcept
{
    return seed + k * 0x9E3779B97F4A7C15ull;
}
}

} // namespace kalvo
