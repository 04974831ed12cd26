#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace kalvo
{

class SongArrangement;

/** The arithmetic behind the transport bar's readouts and tempo gestures, apart
    from the components so that it can be checked on its own. */
namespace transportReadouts
{
inline constexpr double minTempo = 20.0, maxTempo = 300.0;
inline constexpr int ticksPerBeat = 960;
inline constexpr double dragPixelsPerBpm = 4.0, fineDragPixelsPerBpm = 12.0;
inline constexpr double wheelStepsPerUnit = 10.0, fineWheelStepsPerUnit = 2.5, maxWheelStep = 5.0;

/** "m:ss.mmm" of a playhead time (truncated toward zero). */
juce::String formatTime (double seconds);
/** "bar|beat|tick", bars and beats from 1, 960 ticks a beat. */
juce::String formatBars (double beats, int beatsPerBar);
/** The bar, from 0, that formatBars shows for a position. */
int barIndexAt (double beats, int beatsPerBar);

/** "Verse (2/8)": the arrangement's section at that bar (from 0), the bar's place in it
    from 1 and its length; empty when no section holds the bar. */
juce::String formatSection (const SongArrangement&, int barIndex);
/** " / m:ss" of a length in seconds, truncated to whole seconds. */
juce::String formatTotal (double seconds);

/** The tempo a vertical drag reaches: up raises it, 4 px a BPM (12 px with Shift), whole BPM. */
double tempoForDrag (double startTempo, double dyPixels, bool fine);
/** A typed tempo: its leading number (0 when it starts with none) clamped to 20..300, unrounded. */
double tempoForText (const juce::String& text);

/** Wheel movements gathered until they make whole BPM. */
class WheelSteps
{
public:
    /** Adds one wheel event and returns the whole BPM steps it completes (0 for none). */
    int add (float deltaY, bool reversed, bool fine);
    void reset() noexcept { accumulated = 0.0; }

private:
    double accumulated = 0.0;
};

/** Tap tempo: the mean interval of the last five taps; a pause of more than
    two seconds starts a new count. */
class TapTempo
{
public:
    static constexpr juce::uint32 maxGapMs = 2000;
    static constexpr size_t maxTaps = 5;

    /** A tap at that millisecond count; the tempo (20..300) once there are two taps, else 0. */
    double tap (juce::uint32 nowMs);

private:
    std::vector<juce::uint32> taps;
};

} // namespace transportReadouts

} // namespace kalvo
