#pragma once

#include "core/recording/AudioExportFormat.h"

namespace kalvo
{

/** The levels of an export, measured on the render before it became the file's format. */
struct AudioExportLevels
{
    float peakDb = -100.0f; // sample peak, dBFS
    float truePeakDb = -100.0f; // 16x oversampled estimate, dBTP
    /** Samples beyond full scale: a fixed-point file holds each of them at full scale. */
    juce::int64 samplesOverFullScale = 0;

    /** A fixed-point file of this format lost the overs (the float format keeps them). */
    bool clippedIn (AudioExportFormat format) const noexcept
    {
        return samplesOverFullScale > 0 && format != AudioExportFormat::wav32Float;
    }

    /** "peak -0.3 dBFS, true peak +0.2 dBTP", and for a clipped fixed-point file how
        many samples clipped and what to do about it. */
    juce::String describe (AudioExportFormat format) const;
};

} // namespace kalvo
