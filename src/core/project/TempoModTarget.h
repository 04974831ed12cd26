#pragma once

#include "composition/modulation/ModTarget.h"

#include <atomic>
#include <cstdint>

namespace kalvo
{

/** The project tempo as a modulation target, "global:tempo" (20..300 BPM,
    base 120), with an optional drift range: the BPM span that full modulation
    reaches. With a range (low, high) set, the target reads low..high and full
    positive modulation reaches exactly high, full negative exactly low,
    whatever the base tempo.

    Threads: the range is one atomic 64-bit word, so the route pill may read and
    write it on the message thread while the clock thread applies it.
*/
class TempoModTarget : public ModTarget
{
public:
    static constexpr const char* targetId = "global:tempo";
    static constexpr float minBpm = 20.0f, maxBpm = 300.0f, defaultBpm = 120.0f;
    /** The widest drift range accepted. */
    static constexpr float minRangeBpm = 20.0f, maxRangeBpm = 999.0f;

    struct Range
    {
        float low = 0.0f, high = 0.0f;
        bool isSet() const noexcept { return high > low; }
    };

    TempoModTarget();
    ~TempoModTarget() override;

    float getMinimum() const noexcept override;
    float getMaximum() const noexcept override;
    float scaleModulation (float amount) const noexcept override;

    /** Stored only when both are finite and 20 <= low < high <= 999; any other pair clears it. */
    void setDriftRange (float low, float high) noexcept;
    /** (0, 0) without a range. */
    Range getDriftRange() const noexcept;
    static bool isValidRange (float low, float high) noexcept;

private:
    std::atomic<std::uint64_t> packedRange { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TempoModTarget)
};

} // namespace kalvo
