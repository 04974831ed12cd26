#include "audio/mastering/LookaheadGainStage.h"

#include <algorithm>

namespace kalvo::mastering
{

void LookaheadGainStage::prepare (int windowLength, int averageLength, float release)
{
    window = std::max (0, windowLength);
    queue.assign ((size_t) window + 2, Entry { 1.0f, 0 });
    average.assign ((size_t) std::max (1, averageLength), 1.0f);
    releaseCoefficient = release;
    reset();
}

float LookaheadGainStage::step (float target) noexcept
{
    const auto capacity = (int) queue.size();
    const auto oldest = counter - window;

    while (size > 0 && queue[(size_t) head].index < oldest)
    {
        head = head + 1 == capacity ? 0 : head + 1;
        --size;
    }

    while (size > 0)
    {
        const auto back = tail == 0 ? capacity - 1 : tail - 1;

        if (queue[(size_t) back].gain < target)
            break;

        tail = back;
        --size;
    }

    queue[(size_t) tail] = { target, counter++ };
    tail = tail + 1 == capacity ? 0 : tail + 1;
    ++size;

    const auto front = queue[(size_t) head].gain;
    envelope = envelope > front ? front : front + (envelope - front) * releaseCoefficient;

    averageSum += (double) envelope - (double) average[(size_t) averageIndex];
    average[(size_t) averageIndex] = envelope;
    averageIndex = averageIndex + 1 == (int) average.size() ? 0 : averageIndex + 1;
    return (float) std::clamp (averageSum / (double) average.size(), 0.0, 1.0);
}

void LookaheadGainStage::reset() noexcept
{
    head = tail = size = 0;
    counter = 0;
    std::fill (average.begin(), average.end(), 1.0f);
    averageSum = (double) average.size();
    envelope = 1.0f;
    averageIndex = 0;
}

} // namespace kalvo::mastering
