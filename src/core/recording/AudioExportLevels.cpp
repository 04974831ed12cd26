/*
 * Turns the measured levels into one line of status text, adding the count of clipped samples and
 * advice when the chosen format could not hold them.
 */
#include "core/recording/AudioExportLevels.h"

#include <cmath>

namespace kalvo
{

namespace
{
juce::String level (float db, const char* unit)
{
    // Written as a negated comparison so that NaN also reads as "-inf", along with everything at
    // or below the -100 dB floor.
    if (! (db > -100.0f))
        return juce::String ("-inf ") + unit;

    const auto rounded = std::round (db * 10.0f) / 10.0f;
    // The sign is chosen after rounding: 0.04 prints as "0.0" without a plus, and -0.04, which
    // rounds to negative zero, prints without a minus.
    return (rounded > 0.0f ? "+" : "") + juce::String (rounded == 0.0f ? 0.0f : rounded, 1) + " " + unit;
}
} // namespace

juce::String AudioExportLevels::describe (AudioExportFormat format) const
{
    auto text = "peak " + level (peakDb, "dBFS") + ", true peak " + level (truePeakDb, "dBTP");

    if (clippedIn (format))
        text << ". " << juce::String (samplesOverFullScale) << (samplesOverFullScale == 1 ? " sample" : " samples")
             << " clipped at full scale in this " << getAudioExportFormatName (format)
             << " file: lower the master, or turn the mastering chain on (its limiter keeps the peaks under the "
                "ceiling), and export again";

    return text;
}

} // namespace kalvo
