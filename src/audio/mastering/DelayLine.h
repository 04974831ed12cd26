#pragma once

#include <cstddef>
#include <algorithm>
#include <vector>

namespace kalvo::mastering
{

/** A one-channel sample delay. setLength allocates (off the audio thread);
    push and clear do not. */
class DelayLine
{
public:
    void setLength (int samples)
    {
        length = std::max (0, samples);
        buffer.assign ((size_t) std::max (1, length), 0.0f);
        writeIndex = 0;
    }

    int getLength() const noexcept { return length; }

    /** Returns the sample pushed `length` pushes earlier (x itself for length 0). */
    float push (float x) noexcept
    {
        if (length == 0)
            return x;

        const auto y = buffer[(size_t) writeIndex];
        buffer[(size_t) writeIndex] = x;

        if (++writeIndex == length)
            writeIndex = 0;

        return y;
    }

    void clear() noexcept
    {
        std::fill (buffer.begin(), buffer.end(), 0.0f);
        writeIndex = 0;
    }

private:
    std::vector<float> buffer = std::vector<float> (1, 0.0f);
    int length = 0, writeIndex = 0;
};

} // namespace kalvo::mastering
