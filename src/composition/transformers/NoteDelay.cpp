/*
 * Lets each event through and schedules delayed copies of it. transform records the delay, repeats
 * and pitch offset in force at a note-on in echoesOfNote, and the note-off takes them back, so a
 * setting changed or modulated while the note sounds cannot separate the two. scheduleEchoes then
 * computes the copies for both kinds of event.
 */
#include "composition/transformers/NoteDelay.h"

#include "base/SavedValues.h"

namespace kalvo
{

namespace
{
constexpr double minDelayBeats = 0.015625, maxDelayBeats = 8.0;
constexpr int minRepeats = 1, maxRepeats = 16;
constexpr int maxPitchOffset = 24;
constexpr float silentVelocity = 0.005f;
}

NoteDelay::NoteDelay() : Transformer ("Note Delay")
{
    delayParameter = addParameter ("delay", "Delay", (float) minDelayBeats, (float) maxDelayBeats, 0.25f);
    feedbackParameter = addParameter ("feedback", "Feedback", 0.0f, 1.0f, 0.6f);
}

void NoteDelay::setDelay (double beats)
{
    const ScopedGraphLock lock (*this);
    storeValue (delayParameter, delay, juce::jlimit (minDelayBeats, maxDelayBeats, beats));
}

void NoteDelay::setRepeats (int count)
{
    const ScopedGraphLock lock (*this);
    repeats = juce::jlimit (minRepeats, maxRepeats, count);
}

void NoteDelay::setFeedback (float factor)
{
    const ScopedGraphLock lock (*this);
    storeValue (feedbackParameter, feedback, juce::jlimit (0.0f, 1.0f, factor));
}

void NoteDelay::setPitchOffset (int semitones)
{
    const ScopedGraphLock lock (*this);
    pitchOffset = juce::jlimit (-maxPitchOffset, maxPitchOffset, semitones);
}

double NoteDelay::getDelay() const { return storedValue (delayParameter, delay); }
float NoteDelay::getFeedback() const { return storedValue (feedbackParameter, feedback); }

void NoteDelay::scheduleEchoes (const NoteEvent& event, const EchoShape& shape, float feedbackFactor)
{
    float velocity = event.note.velocity;
    int pitch = event.note.pitch;

    // Velocity 0.8, pitch 60, feedback 0.5, offset 12 and delay 0.25 give echoes at 0.25 (pitch
    // 72, velocity 0.4), 0.5 (84, 0.2) and 0.75 (96, 0.1).
    for (int i = 1; i <= shape.repeats; ++i)
    {
        velocity *= feedbackFactor;
        pitch += shape.pitchOffset;

        // Later echoes would be no louder, so the loop can end. Note-offs skip this test, so it
        // cannot cost an echoed note-on its note-off.
        if (event.isNoteOn && velocity < silentVelocity)
            break;
        // The offset moves pitch in one direction, so once outside 0..127 it cannot return.
        if (pitch < 0 || pitch > 127)
            break;

        auto echo = event;
        echo.note.pitch = pitch;
        if (event.isNoteOn)
            echo.note.velocity = velocity;
        scheduleEvent (echo, i * shape.delayBeats);
    }
}

bool NoteDelay::transform (NoteEvent& event)
{
    const int key = SoundingNoteMap<EchoShape>::keyOf (event.note);
    // Starts from the current settings, which also serve a note-off that has no record.
    EchoShape shape { effectiveValue (delayParameter, delay), repeats, pitchOffset };

    if (event.isNoteOn)
        echoesOfNote.push (key, shape);
    else if (auto recorded = echoesOfNote.take (key))
        shape = *recorded;

    // The feedback need not be recorded, since it affects only the velocities of note-ons.
    scheduleEchoes (event, shape, effectiveValue (feedbackParameter, feedback));
    return true;
}

void NoteDelay::reset()
{
    Transformer::reset();
    echoesOfNote.clear();
}

juce::String NoteDelay::getStatusText() const
{
    return juce::String (repeats) + juce::String (juce::CharPointer_UTF8 (" \xc3\x97 ")) + formatTrimmed (getDelay());
}

juce::ValueTree NoteDelay::saveState() const
{
    const ScopedGraphLock lock (*this);
    auto tree = Transformer::saveState();
    tree.setProperty ("delay", getDelay(), nullptr);
    tree.setProperty ("repeats", repeats, nullptr);
    tree.setProperty ("feedback", (double) getFeedback(), nullptr);
    tree.setProperty ("pitchOffset", pitchOffset, nullptr);
    return tree;
}

void NoteDelay::loadState (const juce::ValueTree& state)
{
    const ScopedGraphLock lock (*this);
    Transformer::loadState (state);
    // The setters bring saved values into range. The fallbacks match the members' initial values.
    setDelay (state.getProperty ("delay", 0.25));
    setRepeats (SavedValues::readInt (state, "repeats", 3));
    setFeedback ((float) (double) state.getProperty ("feedback", 0.6));
    setPitchOffset (SavedValues::readInt (state, "pitchOffset", 0));
}

} // namespace kalvo
