#pragma once

#include "song/automation/AutomationEnvelope.h"

#include <optional>
#include <vector>

namespace kalvo::song
{

/** How a held control writes song automation (stored as an int). */
struct AutomationRecordMode
{
    enum : int
    {
        /** Follows the curves; a held value only overrides. */
        read = 0,
        /** Writes while the control is held, then glides back to the lane. */
        touch = 1,
        /** Writes from the grab until stop ("Return to Song"). */
        latch = 2
    };
};

/** The per-parameter state machine behind recording a grabbed control into
    song automation: it takes the gesture phases, writes envelopes in Read,
    Touch or Latch mode (a jump back in time, as at a loop, starts a new
    envelope), and says what to play instead of the lane while the user holds
    the control.

    Values handed in are normalised (ParameterBinding::convertTo0to1), beats
    are song beats. Finished envelopes wait in takeEnvelopes.

    Threads: message thread only.
*/
class AutomationRecorder
{
public:
    AutomationRecorder() = default;

    /** Begin, change and end of a gesture; begin and change ignore origins
        above ParameterChangeOrigin::maxRecorded and beats or values that are
        not finite. A change without a begin acts as one. */
    void gestureBegan (double beat, float value, int origin);
    void gestureChanged (double beat, float value, int origin);
    void gestureEnded (double beat);

    /** Every timer pass while the transport plays: a released latch keeps
        writing its held value. */
    void advance (double beat);

    /** What to play instead of the lane value at a beat, or nothing (the lane
        plays): the held value while held (and after a Latch or Read release),
        a 0.1 s glide back to the lane after a Touch release of a continuous
        parameter. */
    std::optional<float> playbackValue (double beat, float laneValue, double tempoBpm, bool discrete) const;

    /** Closes an open envelope and starts the mode afresh, holding nothing. */
    void setMode (int mode);
    /** Writes the held value, closes the envelope at the beat and returns to Read. */
    void stop (double beat);
    /** In Read mode, forgets the held value (playback starts). */
    void resetIfIdle();

    /** The closed envelopes, moved out. */
    std::vector<AutomationEnvelope> takeEnvelopes();

    int getMode() const noexcept { return mode; }
    bool isGestureActive() const noexcept { return gestureActive; }
    bool isEnvelopeOpen() const noexcept { return envelopeOpen; }
    std::optional<float> getHeldValue() const noexcept { return heldValue; }

    /** The glide back after a Touch release, in seconds. */
    static constexpr double touchGlideSeconds = 0.1;

private:
    void begin (double beat, float value);
    void openEnvelope (double beat);
    void closeEnvelope (std::optional<double> beat);
    void writePoint (double beat, float value);
    static bool accepts (double beat, float value, int origin) noexcept;

    int mode = AutomationRecordMode::read;
    bool gestureActive = false;
    bool envelopeOpen = false;
    std::optional<float> heldValue;
    double lastGestureEndBeat = -1.0;
    AutomationEnvelope current;
    std::vector<AutomationEnvelope> finished;

    JUCE_LEAK_DETECTOR (AutomationRecorder)
};

} // namespace kalvo::song
