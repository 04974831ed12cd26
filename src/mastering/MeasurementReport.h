#pragma once

#include "audio/mastering/MasteringTake.h"
#include "audio/mastering/MeterSnapshot.h"

#include <vector>

namespace kalvo::mastering
{

/** Loudness and peak at one moment of a measured file. */
struct TimelinePoint
{
    double seconds = 0.0; // start of the block the point was taken at
    float momentaryLufs = -100.0f;
    float shortTermLufs = -100.0f;
    float peakDb = -100.0f; // sample peak of that block
};

/** A notable moment of a measured file. */
struct MeasurementEvent
{
    double seconds = 0.0;
    juce::String label;
    float value = -100.0f; // dB or LUFS
};

/** The offline measurement of one whole file. A plain value. */
struct MeasurementReport
{
    juce::String error; // empty when the measurement succeeded
    MasteringTake take;
    MeterSnapshot loudness; // truePeakDb is the 16x estimate
    std::vector<TimelinePoint> timeline;
    std::vector<MeasurementEvent> events;
    juce::String note { "Estimated loudness and interpolated true peak; external conformance verification pending." };
};

} // namespace kalvo::mastering
