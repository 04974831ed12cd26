/*
 * Turns gesture events and timer passes into finished envelopes. begin opens an envelope unless
 * the mode is read, writePoint extends it, and closeEnvelope normalises it and queues it for
 * takeEnvelopes. heldValue outlives a release, and lastGestureEndBeat, negative until a touch
 * gesture ends, decides whether playbackValue keeps that value or glides back to the lane.
 */
#include "song/automation/AutomationRecorder.h"

#include "song/parameters/SongParameterRegistry.h"
#include "song/document/SongTime.h"

#include <cmath>

namespace kalvo::song
{

namespace
{
constexpr double samePointBeats = 1.0e-10;
constexpr double minClosedLengthBeats = 0.000001;

float heldOf (float value) noexcept { return clampUnit (value); }
}

bool AutomationRecorder::accepts (double beat, float value, int origin) noexcept
{
    return origin <= ParameterChangeOrigin::maxRecorded && std::isfinite (beat) && std::isfinite (value);
}

void AutomationRecorder::openEnvelope (double beat)
{
    current = AutomationEnvelope();
    current.startBeat = clampBeat (beat);
    current.lengthBeats = 0.0;
    envelopeOpen = true;
}

void AutomationRecorder::closeEnvelope (std::optional<double> beat)
{
    // The minimum gives a single tap, with its one point at offset 0, a span that can cover a beat
    // at all.
    current.lengthBeats =
        std::max (beat.has_value() ? *beat - current.startBeat : current.lengthBeats, minClosedLengthBeats);
    current.normalise();

    if (! current.points.empty())
        finished.push_back (current);

    envelopeOpen = false;
}

void AutomationRecorder::writePoint (double beat, float value)
{
    // lengthBeats is the offset of the last point, so this detects a jump back: with a start at 4
    // and the last point at 7.5, a loop to beat 4 closes an envelope of 3.5 beats and opens a new
    // one.
    if (beat < current.startBeat + current.lengthBeats - samePointBeats)
    {
        closeEnvelope (std::nullopt);
        openEnvelope (beat);
    }

    const auto offset = std::max (beat - current.startBeat, 0.0);
    const auto v = clampUnit (value);

    if (! current.points.empty() && std::abs (current.points.back().beat - offset) < samePointBeats)
        current.points.back().value = v;
    else
        current.points.push_back ({ offset, v, AutomationInterpolation::linear, 0.0f, 0.0f, 1.0f });

    current.lengthBeats = offset;
}

void AutomationRecorder::begin (double beat, float value)
{
    gestureActive = true;
    lastGestureEndBeat = -1.0;
    heldValue = heldOf (value);

    if (mode == AutomationRecordMode::read)
        return;

    if (! envelopeOpen)
        openEnvelope (beat);

    writePoint (beat, value);
}

void AutomationRecorder::gestureBegan (double beat, float value, int origin)
{
    if (accepts (beat, value, origin))
        begin (beat, value);
}

void AutomationRecorder::gestureChanged (double beat, float value, int origin)
{
    if (! accepts (beat, value, origin))
        return;

    // In latch the envelope stays open after the release, so a later change continues it instead
    // of starting another.
    if (! gestureActive && ! envelopeOpen)
    {
        begin (beat, value);
        return;
    }

    heldValue = heldOf (value);

    if (envelopeOpen)
        writePoint (beat, value);
}

void AutomationRecorder::gestureEnded (double beat)
{
    gestureActive = false;

    // Latch keeps its envelope open and read keeps holding: lastGestureEndBeat stays negative, so
    // playbackValue goes on returning the held value.
    if (mode != AutomationRecordMode::touch)
        return;

    if (envelopeOpen && heldValue.has_value())
    {
        writePoint (beat, *heldValue);
        closeEnvelope (beat);
    }

    lastGestureEndBeat = beat;
}

void AutomationRecorder::advance (double beat)
{
    if (mode == AutomationRecordMode::latch && envelopeOpen && ! gestureActive && heldValue.has_value())
        writePoint (beat, *heldValue);
}

std::optional<float> AutomationRecorder::playbackValue (double beat, float laneValue, double tempoBpm,
                                                        bool discrete) const
{
    if (! heldValue.has_value())
        return std::nullopt;

    if (lastGestureEndBeat < 0.0)
        return heldValue;

    if (! discrete && std::isfinite (tempoBpm) && tempoBpm > 0.0)
    {
        // At 120 BPM the glide lasts 0.2 beats; 0.1 beats after the release, a held 0.8 and a lane
        // value of 0.4 play 0.6.
        const auto t = (beat - lastGestureEndBeat) / (tempoBpm * touchGlideSeconds / 60.0);

        if (t < 1.0)
            return *heldValue + (clampUnit (laneValue) - *heldValue) * clampUnit ((float) t);
    }

    return std::nullopt;
}

void AutomationRecorder::setMode (int newMode)
{
    // No beat is known here, so the envelope ends at its last point.
    if (envelopeOpen)
        closeEnvelope (std::nullopt);

    mode = newMode;
    lastGestureEndBeat = -1.0;
    gestureActive = false;
    heldValue.reset();
}

void AutomationRecorder::stop (double beat)
{
    if (envelopeOpen)
    {
        if (heldValue.has_value())
            writePoint (beat, *heldValue);

        closeEnvelope (beat);
    }

    mode = AutomationRecordMode::read;
    heldValue.reset();
    gestureActive = false;
    lastGestureEndBeat = -1.0;
}

void AutomationRecorder::resetIfIdle()
{
    if (mode != AutomationRecordMode::read)
        return;

    heldValue.reset();
    lastGestureEndBeat = -1.0;
}

// An envelope that is still open is not included; stop or setMode closes it first.
std::vector<AutomationEnvelope> AutomationRecorder::takeEnvelopes() { return std::exchange (finished, {}); }

} // namespace kalvo::song
