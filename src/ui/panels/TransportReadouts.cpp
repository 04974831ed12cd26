/*
 * Turns playhead positions into display text, and drags, typed text, wheel movements and taps into
 * tempos. The bar text and the bar index go through the same tick rounding, so a section looked up
 * by that index changes on the same tick as the bar number. The free functions keep no state; the
 * wheel and tap classes carry a remainder and a list of times from one event to the next.
 */
#include "ui/panels/TransportReadouts.h"

#include "song/document/SongArrangement.h"

#include <cmath>
#include <numeric>

namespace kalvo::transportReadouts
{

// Both readouts count whole milliseconds or ticks, to the nearest, so that a position a rounding
// error short of a tick reads as that tick.
juce::String formatTime (double seconds)
{
    const auto ms = std::llround (juce::jmax (0.0, seconds) * 1000.0);
    return juce::String::formatted ("%d:%02d.%03d", (int) (ms / 60000), (int) (ms / 1000 % 60), (int) (ms % 1000));
}

namespace
{
long long ticksAt (double beats) { return std::llround (juce::jmax (0.0, beats) * (double) ticksPerBeat); }
} // namespace

juce::String formatBars (double beats, int beatsPerBar)
{
    const auto n = (long long) juce::jmax (1, beatsPerBar);
    const auto perBeat = (long long) ticksPerBeat;
    const auto ticks = ticksAt (beats);
    const auto wholeBeats = ticks / perBeat;
    // With 4 beats a bar, 4.5 beats are 4320 ticks: 4 whole beats and 480 ticks over, shown as
    // "2|1|480".
    return juce::String::formatted ("%d|%d|%03d", (int) (wholeBeats / n) + 1, (int) (wholeBeats % n) + 1,
                                    (int) (ticks % perBeat));
}

int barIndexAt (double beats, int beatsPerBar)
{
    return (int) (ticksAt (beats) / (long long) ticksPerBeat / (long long) juce::jmax (1, beatsPerBar));
}

juce::String formatSection (const SongArrangement& arrangement, int barIndex)
{
    const auto* section = arrangement.getSection (arrangement.sectionIndexAtBar (barIndex));

    if (section == nullptr)
        return {};

    return section->name + " (" + juce::String (barIndex - section->startBar + 1) + "/"
           + juce::String (section->lengthBars) + ")";
}

juce::String formatTotal (double seconds)
{
    const auto whole = (long long) juce::jmax (0.0, seconds);
    return juce::String::formatted (" / %d:%02d", (int) (whole / 60), (int) (whole % 60));
}

double tempoForDrag (double startTempo, double dyPixels, bool fine)
{
    // Screen y grows downwards, so moving up gives a negative dy: from 120, a dy of -10 gives
    // 122.5, rounded to 123. The result is not clamped here.
    return std::round (startTempo - dyPixels / (fine ? fineDragPixelsPerBpm : dragPixelsPerBpm));
}

double tempoForText (const juce::String& text)
{
    return juce::jlimit (minTempo, maxTempo, text.trimStart().getDoubleValue());
}

namespace
{
constexpr double stepTolerance = 1.0e-6;
}

int WheelSteps::add (float deltaY, bool reversed, bool fine)
{
    const auto delta = (double) (reversed ? -deltaY : deltaY);
    accumulated +=
        juce::jlimit (-maxWheelStep, maxWheelStep, delta * (fine ? fineWheelStepsPerUnit : wheelStepsPerUnit));
    // Toward zero, but a sum a rounding error short of a step makes that step.
    const auto whole = (int) (accumulated + (accumulated >= 0.0 ? stepTolerance : -stepTolerance));
    // The fraction stays for the next event: a delta of 0.25 makes 2.5 steps, returns 2 and keeps
    // 0.5, so the same delta again returns 3.
    accumulated -= whole;
    return whole;
}

double TapTempo::tap (juce::uint32 nowMs)
{
    // Unsigned subtraction keeps the gap right when the millisecond counter wraps to zero.
    if (! taps.empty() && nowMs - taps.back() > maxGapMs)
        taps.clear();

    taps.push_back (nowMs);

    if (taps.size() > maxTaps)
        taps.erase (taps.begin());

    if (taps.size() < 2)
        return 0.0;

    const auto span = (double) (taps.back() - taps.front());
    // Only the first and last taps matter to the mean: 0, 500 and 1000 ms give 1000 / 2 = 500 ms,
    // hence 120 BPM.
    const auto mean = span / (double) (taps.size() - 1);
    return mean > 0.0 ? juce::jlimit (minTempo, maxTempo, 60000.0 / mean) : maxTempo;
}

} // namespace kalvo::transportReadouts
