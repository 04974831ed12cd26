#pragma once

#include <bit>
#include <cstdint>

namespace kalvo::engine
{

/** Remembers the result of a costly per-block conversion (a fader law, dB to gain)
    and recomputes it only when the input changes, so a steady parameter costs no
    pow or log per block. The input is compared bit for bit: the result is always
    exactly what the conversion would return. Used on the audio thread. */
class CachedConversion
{
public:
    template <typename Convert>
    float get (float input, Convert&& convert) noexcept
    {
        const auto bits = std::bit_cast<std::uint32_t> (input);

        if (! valid || bits != inputBits)
        {
            result = convert (input);
            inputBits = bits;
            valid = true;
        }

        return result;
    }

private:
    std::uint32_t inputBits = 0;
    float result = 0.0f;
    bool valid = false;
};

} // namespace kalvo::engine
