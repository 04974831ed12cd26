#pragma once

#include "audio/mastering/FourBandCrossover.h"

#include <array>

namespace kalvo::mastering
{

/** A FourBandCrossover whose frequency changes cross-fade linearly, band by
    band, from the old network to the new one (which starts from the old one's
    states). Audio thread; allocates nothing. */
class CrossfadingCrossover
{
public:
    /** Installs frequencies at once, keeping the filter states. */
    void install (double sampleRate, float f0, float f1, float f2) noexcept;

    /** Moves to new frequencies over `lengthSamples`, once a running change has ended. */
    void change (double sampleRate, float f0, float f1, float f2, int lengthSamples) noexcept;

    /** Installs the frequencies the first time; later moves to them over 20 ms
        when they differ from the last ones given. */
    void retune (double sampleRate, const std::array<float, 3>& frequencies, bool firstTime) noexcept;

    FourBandCrossover::Bands process (float x) noexcept;

    /** Ends any change at once on the network it was heading for; clears the states. */
    void reset() noexcept;

private:
    FourBandCrossover current, fading, pending;
    std::array<float, 3> lastFrequencies {};
    int remaining = 0, length = 960;
    bool hasPending = false;
};

} // namespace kalvo::mastering
