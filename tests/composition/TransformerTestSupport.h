#pragma once

#include "composition/transformers/Transformer.h"

#include <map>
#include <string>
#include <vector>

namespace kalvo::testing
{

/** One input step of a scripted run: an event into port 0 or 1, or a clock advance. */
struct Step
{
    enum Kind
    {
        noteOn,
        noteOff,
        secondaryOn,
        advanceBeats
    };
    Kind kind;
    int pitch = 60;
    int channel = 1;
    double value = 0.8; // velocity for note-ons, beats for advances
    double duration = 1.0;
};

inline Step On (int pitch, double velocity = 0.8, int channel = 1, double duration = 1.0)
{
    return { Step::noteOn, pitch, channel, velocity, duration };
}
inline Step Off (int pitch, int channel = 1) { return { Step::noteOff, pitch, channel }; }
inline Step Learn (int pitch, double velocity = 0.8) { return { Step::secondaryOn, pitch, 1, velocity }; }
inline Step Adv (double beats) { return { Step::advanceBeats, 0, 1, beats }; }

inline NoteEvent makeEvent (const Step& step)
{
    NoteEvent event;
    event.isNoteOn = step.kind != Step::noteOff;
    event.note.pitch = step.pitch;
    event.note.channel = step.channel;
    event.note.velocity = (float) step.value;
    event.note.duration = step.duration;
    return event;
}

/** Records what a transformer emits, with the clock time at which it left. */
class EventRecorder
{
public:
    explicit EventRecorder (Transformer& t) : transformer (t)
    {
        transformer.setNoteEventCallback (
            [this] (const NoteEvent& e)
            {
                events.push_back (e);
                times.push_back (now);
            });
    }

    void run (const std::vector<Step>& script)
    {
        for (const auto& step : script)
        {
            switch (step.kind)
            {
                case Step::advanceBeats:
                    now += step.value;
                    transformer.advance (step.value);
                    break;
                case Step::secondaryOn: transformer.receiveSecondaryEvent (makeEvent (step)); break;
                default: transformer.receiveNoteEvent (makeEvent (step)); break;
            }
        }
    }

    /** "+60" for a note-on, "-60" for a note-off; "/c2" for channels other than 1;
        "@0.5" for events that left after time 0. */
    std::string describe() const
    {
        std::string text;
        for (size_t i = 0; i < events.size(); ++i)
        {
            const auto& e = events[i];
            if (! text.empty())
                text += " ";
            text += (e.isNoteOn ? "+" : "-") + std::to_string (e.note.pitch);
            if (e.note.channel != 1)
                text += "/c" + std::to_string (e.note.channel);
            if (times[i] > 1.0e-9)
                text +=
                    "@" + juce::String (times[i], 3).trimCharactersAtEnd ("0").trimCharactersAtEnd (".").toStdString();
        }
        return text;
    }

    std::vector<int> noteOnPitches() const
    {
        std::vector<int> pitches;
        for (const auto& e : events)
            if (e.isNoteOn)
                pitches.push_back (e.note.pitch);
        return pitches;
    }

    Transformer& transformer;
    std::vector<NoteEvent> events;
    std::vector<double> times;
    double now = 0.0;
};

/** A receiver that counts how often each channel and pitch sounds; a note-off
    of a key that does not sound is ignored, as a synthesiser would. */
class SoundingCounter
{
public:
    void receive (const NoteEvent& e)
    {
        auto& count = sounding[{ e.note.channel, e.note.pitch }];
        if (e.isNoteOn)
            ++count;
        else if (count > 0)
            --count;
    }

    int totalSounding() const
    {
        int total = 0;
        for (const auto& [key, count] : sounding)
            total += count;
        return total;
    }

    std::map<std::pair<int, int>, int> sounding;
};

} // namespace kalvo::testing
