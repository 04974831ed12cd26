#pragma once

#include <cstdint>
#include <random>

namespace kalvo
{

/** The random draw of the random-driven sources (the LFO's sample-and-hold wave
    and the random source): a 64-bit Mersenne Twister, seeded from the system's
    random device until setSeed, whose draw takes the top 24 bits of one output
    as u in [0, 1) and yields 2u - 1 in [-1, 1). Clock thread or under the
    matrix lock. */
class SourceRandom
{
public:
    SourceRandom() : engine (makeStartSeed()) {}

    void setSeed (std::uint64_t seed) { engine.seed (seed); }

    float draw() noexcept
    {
        const auto u = (float) (engine() >> 40) * (1.0f / 16777216.0f);
        return 2.0f * u - 1.0f;
    }

private:
    static std::uint64_t makeStartSeed()
    {
        std::random_device device;
        return ((std::uint64_t) device() << 32) ^ (std::uint64_t) device();
    }

    std::mt19937_64 engine;
};

} // namespace kalvo
