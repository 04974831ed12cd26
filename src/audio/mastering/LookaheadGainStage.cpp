/*
 * Turns target gains into smooth ones in three steps: the minimum over the current target and the
 * window before it, an envelope that drops at once and recovers by the release coefficient, and a
 * moving average. State carries over between calls, so a run may be split into blocks of any size.
 */
#include "audio/mastering/LookaheadGainStage.h"

#include <algorithm>

namespace kalvo::mastering
{

void LookaheadGainStage::prepare (int windowLength, int averageLength, float release)
{
    window = std::max (0, windowLength);
    // At most window + 1 entries are live at once, so the ring never fills completely.
    queue.assign ((size_t) window + 2, Entry { 1.0f, 0 });
    average.assign ((size_t) std::max (1, averageLength), 1.0f);
    releaseCoefficient = release;
    reset();
}

float LookaheadGainStage::step (float target) noexcept
{
    float gain;
    process (&target, &gain, 1);
    return gain;
}

void LookaheadGainStage::process (const float* targets, float* gains, int n) noexcept
{
    // The state in locals for the run, so that the stores of gains need not
    // reload it.
    const auto capacity = (int) queue.size(), averageLength = (int) average.size();
    const auto divisor = (double) averageLength;
    const auto release = releaseCoefficient;
    auto* entries = queue.data();
    auto* past = average.data();
    auto first = head, end = tail, count = size, at = averageIndex;
    auto index = counter;
    auto env = envelope;
    auto sum = averageSum;

    for (int i = 0; i < n; ++i)
    {
        const auto target = targets[i];
        const auto oldest = index - window;

        while (count > 0 && entries[first].index < oldest)
        {
            first = first + 1 == capacity ? 0 : first + 1;
            --count;
        }

        // Entries not below the new target can never be the minimum again, so gains rise from
        // front to back. With window 2, targets 0.9, 0.5, 0.8, 0.7 leave 0.5, 0.7. An equal older
        // entry goes too, as the newer one lasts longer.
        while (count > 0)
        {
            const auto back = end == 0 ? capacity - 1 : end - 1;

            if (entries[back].gain < target)
                break;

            end = back;
            --count;
        }

        entries[end] = { target, index++ };
        end = end + 1 == capacity ? 0 : end + 1;
        ++count;

        const auto front = entries[first].gain;
        env = env > front ? front : front + (env - front) * release;

        sum += (double) env - (double) past[at];
        past[at] = env;
        at = at + 1 == averageLength ? 0 : at + 1;
        // The clamp keeps rounding in the running sum from pushing a gain outside 0 to 1.
        gains[i] = (float) std::clamp (sum / divisor, 0.0, 1.0);
    }

    head = first;
    tail = end;
    size = count;
    counter = index;
    envelope = env;
    averageSum = sum;
    averageIndex = at;
}

void LookaheadGainStage::reset() noexcept
{
    head = tail = size = 0;
    counter = 0;
    std::fill (average.begin(), average.end(), 1.0f);
    // Has to match the ones just filled in, so that the first gains start from unity.
    averageSum = (double) average.size();
    envelope = 1.0f;
    averageIndex = 0;
}

} // namespace kalvo::mastering
